// Transfer benchmark: upload and download of one big file and of many small
// files through the executor, the real client and transport, against the
// contract service on loopback (run in a child process so that this
// process's peak memory is the client's own). Baselines in the same run:
// `cp` of the same bytes and a raw libcurl transfer of the same blocks.
// A second upload of the same content must send no block bytes.
//
//   transfer_bench [big MiB = 1024] [small files = 1000] [small KiB = 1024]
//
// With --upload-to, one file of a folder is uploaded by the executor to a
// service that runs elsewhere, into the drive's top folder, and the time it
// took is printed as JSON (the page's upload benchmark compares against it):
//
//   transfer_bench --upload-to ADDRESS ACCESS-TOKEN NAMESPACE FILE
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "drive/executor/executor.h"
#include "drive/http/http_transport.h"
#include "drive/testing/static_credentials.h"
#include "drive/testing/temp_dir.h"
#include "fake_service/service.h"

namespace {

using namespace drive;
using Clock = std::chrono::steady_clock;

// The parent's end of the child process. The parent must close `to` when it is done, because end
// of input on that pipe is what tells the child to stop.
struct Child {
  pid_t pid = -1;
  FILE* from = nullptr;  // replies
  FILE* to = nullptr;    // commands
  std::string address, token;
  NamespaceId ns;
};

// The service in a child process: it prints its address, token and drive,
// then answers "c" with the block bytes it received and sent.
Child start_service() {
  // `up` carries replies to the parent and `down` carries commands to the child. Each process
  // closes the two ends it does not use; a child that kept its copy of down[1] would hold its own
  // command pipe open and never see end of input.
  int up[2], down[2];
  if (::pipe(up) != 0 || ::pipe(down) != 0) std::exit(1);
  Child c;
  // The fork has to come before curl or the transport is started. Only the calling thread is
  // copied into the child, so threads of a running transport would be missing there.
  c.pid = ::fork();
  if (c.pid == 0) {
    ::close(up[0]);
    ::close(down[1]);
    FILE* out = ::fdopen(up[1], "w");
    FILE* in = ::fdopen(down[0], "r");
    auto service = fake::FakeService::start();
    // Nothing has been printed at this point, so the parent's first read meets end of input and it
    // exits with 1. _exit skips the exit handlers and stdio buffers inherited from the parent.
    if (!service.ok()) ::_exit(2);
    auto seeded = (*service)->seed();
    std::fprintf(out, "%s\n%s\n%s\n", (*service)->address().c_str(), seeded.tokens.access_token.c_str(),
                 seeded.personal.to_string().c_str());
    // A stream on a pipe is fully buffered. Without this flush the three lines would stay here
    // while the parent waits for them.
    std::fflush(out);
    int cmd;
    // The loop ends when the parent closes its end or exits for whatever reason, so the service
    // does not outlive the benchmark. Bytes other than 'c' get no reply.
    while ((cmd = std::fgetc(in)) != EOF) {
      if (cmd != 'c') continue;
      auto counters = (*service)->counters();
      std::fprintf(out, "%llu %llu\n", static_cast<unsigned long long>(counters.block_bytes_received),
                   static_cast<unsigned long long>(counters.block_bytes_sent));
      std::fflush(out);
    }
    (*service)->stop();
    ::_exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  c.from = ::fdopen(up[0], "r");
  c.to = ::fdopen(down[1], "w");
  char line[512];
  // Takes one startup line without its line ending. The calls below must follow the order in which
  // the child prints: address, token, drive. A line may hold at most 510 characters plus its
  // newline.
  auto next = [&] {
    if (std::fgets(line, sizeof line, c.from) == nullptr) std::exit(1);
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  c.address = next();
  c.token = next();
  c.ns = NamespaceId::from_str(next()).value();
  return c;
}

// Sends one command and blocks until its reply arrives. The first number is what the service
// received, so uploads raise it; the second is what it sent. Callers compare two readings. The
// newline fscanf leaves behind is skipped by the next call's %llu.
std::pair<std::uint64_t, std::uint64_t> block_bytes(Child& c) {
  std::fputc('c', c.to);
  std::fflush(c.to);
  unsigned long long in = 0, out = 0;
  if (std::fscanf(c.from, "%llu %llu", &in, &out) != 2) std::exit(1);
  return {in, out};
}

// Peak resident memory since the last reset, in MiB.
void reset_peak() {
  // On Linux, writing 5 here sets the peak resident size back to the current one. The temporary
  // stream closes at the end of the statement, which pushes the byte out before the measured work
  // begins.
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    // The kernel gives this value in KiB, so 51200 becomes 50.0 MiB. For other keys the rest of
    // the line is thrown away, so that the next read starts on a key again. Without such a line
    // the result is 0.
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

// A file of pseudo-random bytes, written in 1 MiB pieces; its hash.
ContentHash make_file(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> buf(1 << 20);
  // The state must not be 0, since shifting and xoring 0 gives 0 again and the file would be all
  // zero bytes. The seeds used here, 1 and 100 upwards, avoid that, and distinct seeds keep the
  // files from repeating one another's content.
  std::uint64_t x = 0x9e3779b97f4a7c15ull ^ seed;
  Hasher h;
  for (std::uint64_t done = 0; done < size;) {
    // The last piece may be short: 2.5 MiB is written as 1, 1 and 0.5 MiB. A size of 0 writes
    // nothing and returns the hash of no bytes.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), size - done));
    for (std::size_t i = 0; i < n; i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Each state gives eight bytes, lowest first. The second bound matters for a tail that is
      // not a multiple of 8: with n = 13 the second round writes just 5 bytes.
      for (std::size_t k = 0; k < 8 && i + k < n; ++k) buf[i + k] = static_cast<char>((x >> (8 * k)) & 0xff);
    }
    out.write(buf.data(), static_cast<std::streamsize>(n));
    h.update(buf.data(), n);
    done += n;
  }
  return h.finalize();
}

struct Line {
  std::string what;
  double seconds;
  std::uint64_t bytes;
  double peak;
};
std::vector<Line> lines;
// The clock is read before anything is formatted, so printing is not part of the result.
// 1,073,741,824 bytes in 4 s print as 256.0 MiB/s. A negative peak means that memory was not
// measured, and the column is left out.
void report(std::string what, Clock::time_point start, std::uint64_t bytes, double peak = -1) {
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  lines.push_back({std::move(what), s, bytes, peak});
  // `what` has been moved into the stored entry, so the name must be read from there.
  std::printf("%-44s %8.2f s %9.1f MiB/s", lines.back().what.c_str(), s, static_cast<double>(bytes) / (1 << 20) / s);
  if (peak >= 0) std::printf("   peak %7.1f MiB", peak);
  std::printf("\n");
  std::fflush(stdout);
}

// Raw libcurl: every block PUT (or GET) on one easy handle, no pacing.
std::size_t discard(char*, std::size_t size, std::size_t n, void* total) {
  *static_cast<std::uint64_t*>(total) += size * n;
  // libcurl takes any other count as a failed write and aborts the transfer.
  return size * n;
}
// With bodies it PUTs bodies[i] under hashes[i], so both vectors must have the same order and
// length, and it returns the body bytes handed over. With a null pointer it GETs each hash and
// returns the bytes that arrived. Keeping one handle lets libcurl reuse the connection between
// blocks.
std::uint64_t raw_transfer(const BlockGateway& g, const NamespaceId& ns, const std::vector<ContentHash>& hashes,
                           const std::vector<std::string>* bodies) {
  CURL* curl = curl_easy_init();
  std::uint64_t moved = 0;
  struct curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Authorization: Bearer " + g.token).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  std::uint64_t got = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const std::string url = g.url + "/v1/blocks/" + ns.to_string() + "/" + hashes[i].to_hex();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (bodies != nullptr) {
      // POSTFIELDS alone would make this a POST; the custom request replaces the method name and
      // keeps the body.
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
      // libcurl keeps this pointer instead of copying the data, so the body must stay alive until
      // the transfer returns. The size is set explicitly because a block may contain zero bytes,
      // which would otherwise end it early.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, (*bodies)[i].data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>((*bodies)[i].size()));
      moved += (*bodies)[i].size();
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_perform(curl);
  }
  // The handle refers to this list during each transfer, so it can be freed only after the loop.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return bodies != nullptr ? moved : got;
}

// Stands in for a scan: the file is entered in the view's local tree with its hash. The same view
// must then be passed to the upload.
NodeState local_node(View& view, const NodeId& parent, const std::string& name, const ContentHash& hash) {
  NodeState n;
  n.parent_id = parent;
  n.name = name;
  n.kind = NodeKind::File;
  n.content_hash = hash;
  view.local.upsert(Tree::Local, n);
  return n;
}

// The file's content hash is taken first, as the scan would; the upload
// chunks and hashes it again, as the executor always does.
int upload_to(const std::string& address, const std::string& token, const std::string& ns_text,
              const std::filesystem::path& file) {
  auto ns = NamespaceId::from_str(ns_text);
  // Exit code 2 means that the namespace text did not parse; failures to read or upload the file
  // give 1.
  if (!ns) return 2;
  auto transport = std::make_shared<HttpTransport>(HttpTransport::make().value());
  const HttpRemote remote =
      HttpRemote::with_transport(address, transport, std::make_shared<drive::testing::StaticCredentials>(token));
  // The disk is rooted at the file's folder, so from here on the file is addressed by its bare
  // name.
  const DiskFs disk(file.parent_path());
  const std::string name = file.filename().string();
  auto scanned = disk.chunk(name);
  if (!scanned) {
    std::fprintf(stderr, "%s\n", scanned.error().to_string().c_str());
    return 1;
  }
  // The top folder of a drive has the drive's own id, read as a node id.
  const NodeId root = ns->as<NodeId>();
  View view(root);
  const NodeState node = local_node(view, root, name, scanned->content_hash);
  const Executor<HttpRemote> up(remote, disk, *ns);
  const auto t = Clock::now();
  auto committed = up.upload(view, OpId(), node, root, std::nullopt, std::nullopt);
  const double s = std::chrono::duration<double>(Clock::now() - t).count();
  if (!committed.ok()) {
    std::fprintf(stderr, "upload failed\n");
    return 1;
  }
  std::printf("{\"seconds\":%.3f,\"bytes\":%llu}\n", s, static_cast<unsigned long long>(scanned->size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--upload-to") return upload_to(argv[2], argv[3], argv[4], argv[5]);
  const std::uint64_t big_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::uint64_t files = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
  const std::uint64_t small_kib = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024;
  // The shifts turn MiB and KiB into bytes: 1024 MiB is 1,073,741,824 bytes.
  const std::uint64_t big = big_mib << 20, small = small_kib << 10;

  Child child = start_service();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto bandwidth = std::make_shared<Bandwidth>();
  auto transport = std::make_shared<HttpTransport>(HttpTransport::with_bandwidth(HttpTransport::make().value(), bandwidth));
  const HttpRemote remote = HttpRemote::with_transport(child.address, transport,
                                                     std::make_shared<drive::testing::StaticCredentials>(child.token));
  const NodeId root = child.ns.as<NodeId>();
  testing::TempDir src, dst, scratch;
  // Uploads read from src and downloads write to dst. With one shared folder a fetch would find
  // the file already in place.
  const DiskFs up_disk(src.path()), down_disk(dst.path());
  View up_view(root), down_view(root);
  const Executor<HttpRemote> up(remote, up_disk, child.ns), down(remote, down_disk, child.ns);
  // Prints the error's text or the defer's message, and "stopped" for other kinds. Exiting closes
  // the command pipe, which also ends the child.
  auto fail = [](const char* what, const Stop& stop) {
    std::string text = stop.is<Stop::Error>() ? stop.get_if<Stop::Error>()->error.to_string() : "stopped";
    if (auto* d = stop.get_if<Stop::Defer>()) text = d->message;
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::exit(1);
  };

  std::printf("big file %llu MiB, %llu files of %llu KiB\n", static_cast<unsigned long long>(big_mib),
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(small_kib));
  const ContentHash big_hash = make_file(src.path() / "big", big, 1);
  NodeState big_node = local_node(up_view, root, "big", big_hash);

  auto t = Clock::now();
  if (std::system(("cp " + (src.path() / "big").string() + " " + (scratch.path() / "big").string()).c_str()) != 0) return 1;
  report("cp (big)", t, big);

  reset_peak();
  t = Clock::now();
  // The committed node is kept: the download below fetches it, and its revision id leads to the
  // manifest for the raw transfers.
  auto committed = up.upload(up_view, OpId(), big_node, root, std::nullopt, std::nullopt);
  if (!committed.ok()) fail("upload", committed.stop());
  report("executor upload (big)", t, big, peak_mib());

  reset_peak();
  t = Clock::now();
  auto fetched = down.fetch(OpId(), "big", committed->node, std::nullopt);
  if (!fetched.ok()) fail("download", fetched.stop());
  report("executor download (big)", t, big, peak_mib());

  {
    auto manifest = remote.get_manifest(child.ns, *committed->node.revision_id, committed->node.id).value();
    std::vector<ContentHash> hashes;
    for (const auto& b : manifest.blocks) hashes.push_back(b.hash);
    reset_peak();
    t = Clock::now();
    const std::uint64_t got = raw_transfer(manifest.gateway, child.ns, hashes, nullptr);
    report("raw libcurl GET of the blocks (big)", t, got, peak_mib());
    // Raw PUT of the same blocks, read in file order (held in memory one
    // block at a time would need the offsets; sizes are what matters).
    std::vector<BlockDeclaration> decl;
    for (const auto& b : manifest.blocks) decl.push_back({b.hash, b.size});
    // Only the gateway of this plan is used. The raw PUT sends all the blocks, whether or not the
    // service reports them as missing.
    auto plan = remote.find_missing_blocks(child.ns, decl, root).value();
    std::ifstream in(src.path() / "big", std::ios::binary);
    std::vector<std::string> bodies;
    std::uint64_t sent = 0;
    double seconds = 0;
    // Batches bound the memory: 70 blocks go as 32, 32 and 6. Reading happens outside the timed
    // part, and only the transfer times are summed. Each batch opens a new curl handle and so a
    // new connection.
    for (std::size_t i = 0; i < manifest.blocks.size(); i += 32) {  // 32 blocks at a time
      bodies.clear();
      std::vector<ContentHash> part;
      for (std::size_t k = i; k < std::min(manifest.blocks.size(), i + 32); ++k) {
        // There is no seek, so each block starts where the previous one ended. This works only
        // while the manifest is walked in file order from the first block.
        std::string b(manifest.blocks[k].size, '\0');
        in.read(b.data(), static_cast<std::streamsize>(b.size()));
        bodies.push_back(std::move(b));
        part.push_back(manifest.blocks[k].hash);
      }
      auto s = Clock::now();
      sent += raw_transfer(plan.gateway, child.ns, part, &bodies);
      seconds += std::chrono::duration<double>(Clock::now() - s).count();
    }
    // Printed directly because report() measures one unbroken interval, which would include the
    // disk reads.
    std::printf("%-44s %8.2f s %9.1f MiB/s\n", "raw libcurl PUT of the blocks (big)", seconds,
                static_cast<double>(sent) / (1 << 20) / seconds);
  }

  // Many small files.
  std::vector<NodeState> smalls;
  for (std::uint64_t i = 0; i < files; ++i) {
    const std::string name = "s" + std::to_string(i);
    smalls.push_back(local_node(up_view, root, name, make_file(src.path() / name, small, 100 + i)));
  }
  t = Clock::now();
  // The pattern s* picks the small files and leaves out "big", which lies in the same folder.
  if (std::system(("mkdir -p " + (scratch.path() / "smalls").string() + " && cp " + (src.path()).string() +
                   "/s* " + (scratch.path() / "smalls").string()).c_str()) != 0)
    return 1;
  report("cp (small files)", t, files * small);
  reset_peak();
  t = Clock::now();
  std::vector<RemoteNode> small_committed;
  // Files go one after another, so the result includes the full per-file cost of planning and
  // committing.
  for (const NodeState& n : smalls) {
    auto c = up.upload(up_view, OpId(), n, root, std::nullopt, std::nullopt);
    if (!c.ok()) fail("upload small", c.stop());
    small_committed.push_back(*c);
  }
  report("executor upload (small files)", t, files * small, peak_mib());
  reset_peak();
  t = Clock::now();
  for (const RemoteNode& c : small_committed) {
    auto f = down.fetch(OpId(), c.node.name, c.node, std::nullopt);
    if (!f.ok()) fail("download small", f.stop());
  }
  report("executor download (small files)", t, files * small, peak_mib());

  // The same content again under a new name: nothing to send.
  const auto before = block_bytes(child);
  // The copy is made before the clock starts. It has the same bytes as "big", so big_hash is valid
  // for it too.
  if (std::system(("cp " + (src.path() / "big").string() + " " + (src.path() / "again").string()).c_str()) != 0) return 1;
  NodeState again = local_node(up_view, root, "again", big_hash);
  t = Clock::now();
  auto second = up.upload(up_view, OpId(), again, root, std::nullopt, std::nullopt);
  if (!second.ok()) fail("second upload", second.stop());
  const auto after = block_bytes(child);
  report("second upload of the same content", t, big);
  std::printf("block bytes sent by the second upload: %llu\n",
              static_cast<unsigned long long>(after.first - before.first));

  // This must come before waitpid: the child leaves its loop only at end of input, and the parent
  // would otherwise wait forever.
  std::fclose(child.to);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  curl_global_cleanup();
  // The exit code is the verdict on deduplication: a single block byte received during the second
  // upload gives 1.
  return after.first == before.first ? 0 : 1;
}
