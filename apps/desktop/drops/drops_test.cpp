// Dropped files on real files in a scratch folder: what counts as a file,
// the pending limit and path equality, ids, and reads through what was
// dropped (sizes at the limit, deleted files, swapped-in links).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "drive/testing/fifo.h"
#include "desktop/testing/recording_front.h"
#include "desktop/testing/scratch.h"
#include "desktop/drops/drops.h"

namespace drive::drops {
namespace {

namespace fs = std::filesystem;
using desktop::testing::write_text;

using desktop::testing::RecordingFront;

// Each test runs on a fresh fixture, so the scratch folder starts empty, nothing is pending and
// the first file taken gets id "0". The tests write ids out literally on that ground.
class DropsTest : public ::testing::Test {
 public:
  std::string file(const std::string& name, const std::string& text = "x") {
    write_text(dir / name, text);
    return (dir / name).string();
  }
  // Spends the id like any other read. A failed read comes back as text such as "error Unknown",
  // so a comparison with file contents fails and shows the reason.
  std::string bytes_of(const std::string& id) {
    auto read = drops.read(id);
    if (auto* e = std::get_if<ReadError>(&read)) return std::string("error ") + to_string(*e);
    const auto& b = std::get<std::vector<std::uint8_t>>(read);
    return std::string(b.begin(), b.end());
  }
  // Does a real read, so it spends the id even when only the error is of interest. Success gives
  // "bytes" and the contents are thrown away.
  std::string error_of(const std::string& id) {
    auto read = drops.read(id);
    return std::holds_alternative<ReadError>(read) ? to_string(std::get<ReadError>(read)) : "bytes";
  }

  desktop::testing::ScratchDir dir;
  Drops drops;
  RecordingFront front;
};

TEST_F(DropsTest, OnlyRegularFilesThemselvesAreTaken) {
  const std::string plain = file("plain.txt");
  fs::create_directory(dir / "folder");
  fs::create_symlink(plain, dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "sock").string();
  // Strictly less, so that the zeroed address keeps a terminating zero after the copied path. The
  // bind below is what creates the socket's entry on disk.
  ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string empty = file("empty", "");

  // One path of each refused kind: folder, link, FIFO, socket, missing file, a URL and a device.
  // With nothing accepted, the window is neither shown nor told.
  receive_files(drops, front, {(dir / "folder").string(), (dir / "link").string(), (dir / "fifo").string(),
                               socket_path, (dir / "missing").string(), "ulo-drive://billing?x=1", "/dev/null"});
  EXPECT_EQ(front.shown, 0);
  EXPECT_TRUE(front.events.empty());
  EXPECT_TRUE(drops.take().empty());

  // A mixed drop keeps its files and leaves the folder out. It shows the window once and sends one
  // event for the whole drop, not one per file.
  receive_files(drops, front, {(dir / "folder").string(), plain, empty});
  EXPECT_EQ(front.shown, 1);
  EXPECT_EQ(front.events, std::vector<std::string>{"app://dropped null"});
  receive_files(drops, front, {plain});  // pending already: still shown and told
  EXPECT_EQ(front.shown, 2);
  auto taken = drops.take();
  // "plain.txt" was dropped twice before this take but is listed once, with its first id. An empty
  // file is a file like any other, of size 0.
  EXPECT_EQ(taken, (std::vector<DroppedFile>{{"0", "plain.txt", 1}, {"1", "empty", 0}}));
  EXPECT_EQ(json::Json(taken[0]).dump(), R"({"id":"0","name":"plain.txt","size":1})");
  EXPECT_EQ(bytes_of("1"), "");
  ::close(s);
}

TEST_F(DropsTest, PathsAreEqualByTheirComponents) {
  // An inner or final "." and extra slashes make no difference, but a leading "." does: "./a"
  // differs from "a", while "./a/./b" equals "./a/b". A ".." is not resolved, and case counts.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"a/./b//", "a/b", true},      {"/x//y/", "/x/y", true}, {"./a", "a", false}, {"a/../b", "b", false},
      {"A", "a", false},             {"/a", "a", false},       {"a/.", "a", true},  {"./a/./b", "./a/b", true},
  };
  for (const auto& [a, b, equal] : cases) EXPECT_EQ(same_path(a, b), equal) << a << " " << b;

  const std::string f = file("f");
  // Four spellings of one file leave one entry pending.
  drops.add({f, (dir / "." / "f").string(), f + "/", (dir.path().string() + "//f")});
  EXPECT_EQ(drops.take().size(), 1u);
  drops.add({f});  // taken: it may come again
  EXPECT_EQ(drops.take().size(), 1u);
}

TEST_F(DropsTest, TwoHundredPendingAtMostAndIdsGoOnAcrossTakes) {
  std::vector<std::string> many;
  for (int i = 0; i < 250; ++i) many.push_back(file("f" + std::to_string(i)));
  // The first 200 of the 250 stay. The other 50 are turned away rather than queued, so the second
  // take is empty.
  receive_files(drops, front, many);
  auto first = drops.take();
  ASSERT_EQ(first.size(), 200u);
  EXPECT_EQ(first.front().name, "f0");
  EXPECT_EQ(first.back(), (DroppedFile{"199", "f199", 1}));
  EXPECT_TRUE(drops.take().empty());
  // The refused files used up no ids: after "199" the next one is "200", although this file was
  // the 250th of the first drop. A take does not restart the count.
  drops.add({many[249]});
  EXPECT_EQ(drops.take(), (std::vector<DroppedFile>{{"200", "f249", 1}}));
}

TEST_F(DropsTest, EachIdReadsOnceAndAGoneFileSpendsItsId) {
  const std::string kept = file("kept", "hello");
  const std::string gone = file("gone", "bye");
  // A lone 0xE9 byte is not valid UTF-8. The listed name shows U+FFFD in its place, yet the read
  // further down still finds the file, so the real path must be kept apart from the shown name.
  const std::string odd = file("caf\xE9.txt", "latin-1 name");
  drops.add({kept, gone, odd});
  auto taken = drops.take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[2].name, "caf\uFFFD.txt");
  // Removed only after the take, so id "1" has already been given out. Its first read fails with
  // "Unreadable" and spends it; the second finds no such id.
  fs::remove(gone);
  EXPECT_EQ(bytes_of("0"), "hello");
  EXPECT_EQ(error_of("0"), "Unknown");
  EXPECT_EQ(error_of("1"), "Unreadable");
  EXPECT_EQ(error_of("1"), "Unknown");
  EXPECT_EQ(bytes_of("2"), "latin-1 name");
  // An id that was never given out answers the same as a spent one.
  EXPECT_EQ(error_of("99"), "Unknown");
}

TEST_F(DropsTest, ALinkSwappedInAfterTheDropIsRefused) {
  const std::string secret = file("secret", "not for the page");
  const std::string dropped = file("dropped", "mine");
  drops.add({dropped, file("later", "x")});
  // Swapped before the take: the path is no longer a file and vanishes.
  fs::remove(dir / "later");
  fs::create_symlink(secret, dir / "later");
  auto taken = drops.take();
  // Only "dropped" is left, under id "0"; "later" has become a link and is left out of the list.
  ASSERT_EQ(taken.size(), 1u);
  // Swapped between take and read: the read refuses the link.
  fs::remove(dropped);
  fs::create_symlink(secret, dropped);
  // Following the link would have returned the text of "secret" instead of an error.
  EXPECT_EQ(error_of("0"), "Unreadable");
}

// A FIFO swapped in between take and read would hold the main thread in
// the open until some writer came.
TEST_F(DropsTest, AFifoSwappedInAfterTheTakeIsUnreadableAtOnce) {
  const std::string dropped = file("dropped", "mine");
  drops.add({dropped});
  ASSERT_EQ(drops.take().size(), 1u);
  drive::testing::make_fifo(dropped);
  std::string read;
  // The read runs inside the helper, and its answer is carried out through the captured string to
  // be checked afterwards.
  EXPECT_TRUE(drive::testing::returns_despite_fifo(dropped, [&] { read = error_of("0"); }));
  EXPECT_EQ(read, "Unreadable");
}

TEST_F(DropsTest, OneGibibyteReadsAndOneByteMoreIsTooLarge) {
  const std::string big = (dir / "big").string();
  const std::string bigger = (dir / "bigger").string();
  for (const auto& [path, size] : {std::pair{big, kMaxBytes}, std::pair{bigger, kMaxBytes + 1}}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse
    // The one written byte is the last, so finding 'z' at the back shows that the read reached the
    // end. The hole before it reads as zeros, which the check of the first byte relies on.
    ASSERT_EQ(::pwrite(fd, "z", 1, static_cast<off_t>(size - 1)), 1);
    ::close(fd);
  }
  drops.add({big, bigger});
  auto taken = drops.take();
  ASSERT_EQ(taken.size(), 2u);
  // The take lists an oversized file with its true size; the limit is applied by the read.
  EXPECT_EQ(taken[1].size, kMaxBytes + 1);
  {
    // The result lives in this inner scope so that its buffer of 1 GiB is freed before the next
    // read.
    auto read = drops.read("0");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(read));
    const auto& b = std::get<std::vector<std::uint8_t>>(read);
    ASSERT_EQ(b.size(), kMaxBytes);
    EXPECT_EQ(b.front(), 0);
    EXPECT_EQ(b.back(), 'z');
  }
  EXPECT_EQ(error_of("1"), "TooLarge");
}

TEST_F(DropsTest, TheReadRowAnswersRawBytesAndTheErrorNames) {
  auto shared = std::make_shared<Drops>();
  const auto& rows = drop_rows();
  ASSERT_EQ(rows.size(), 2u);
  // The explicit length keeps the zero byte; without it the string would end after "a".
  shared->add({file("data", std::string("a\0b", 3))});
  auto listed = desktop::run(rows[0], shared, nullptr);
  ASSERT_TRUE(listed.resolved());
  EXPECT_EQ(listed.value, json::Json::parse(R"([{"id":"0","name":"data","size":3}])"));
  auto read = desktop::run(rows[1], shared, {{"id", "0"}});
  ASSERT_TRUE(read.resolved());
  ASSERT_TRUE(read.value.is_binary());
  const std::vector<std::uint8_t>& raw = read.value.get_binary();
  EXPECT_EQ(raw, (std::vector<std::uint8_t>{'a', 0, 'b'}));
  EXPECT_EQ(desktop::run(rows[1], shared, {{"id", "0"}}).rejection, "Unknown");
  // A missing argument is rejected with a text that names "id", not with one of the read errors.
  EXPECT_NE(desktop::run(rows[1], shared, json::Json::object()).rejection->find("\"id\""), std::string::npos);
}

}  // namespace
}  // namespace drive::drops
