// fake-service: serves the in-memory drive service on 127.0.0.1 for demo
// runs and page tests. Prints its address on the first line, then the
// seeded account's e-mail and password, ids and tokens, and serves until
// SIGINT or SIGTERM.
//
//   fake-service [--port N] [--gateway-port N] [--control] [--seed-files] [--editor-port N]
//                [--state FILE]
//
// --port binds that loopback port (default: a free one); --gateway-port
// serves the block gateway on a port of its own (0: a free one), printed on
// the line after the address as "gateway {url}"; --control also
// serves the /__control/ routes page tests steer the service with;
// --seed-files puts a few small files into both seeded drives, as another
// device of the account would; --editor-port also serves the office
// editor's stand-in on that loopback port; --state keeps the service's
// state in FILE (src/state_file.h): loaded at start when it exists (the
// seeding options then do nothing), written when it was seeded, within a
// second of every change and at exit, each time whole and atomically. A
// FILE that cannot be read is never overwritten: the service does not start.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "fake_service/office_editor.h"
#include "fake_service/service.h"

namespace {

bool seed_files(drive::fake::FakeService& service, const drive::fake::SeededAccount& seeded) {
  const auto personal_root = seeded.personal.as<drive::NodeId>();
  const auto team_root = seeded.team.as<drive::NodeId>();
  auto welcome = service.remote_write_file(seeded.personal, seeded.other_device, personal_root, "Welcome.txt",
                                           "Welcome to Ulo Drive.\n");
  auto folder = service.remote_create_folder(seeded.personal, seeded.other_device, personal_root, "Notes");
  if (!welcome || !folder) return false;
  auto note = service.remote_write_file(seeded.personal, seeded.other_device, folder->id, "Shopping list.md",
                                        "- bread\n- apples\n");
  auto plan = service.remote_write_file(seeded.team, seeded.other_device, team_root, "Team plan.txt",
                                        "Ship the desktop client.\n");
  return note && plan;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Whole or not at all: a temporary file beside it, flushed, renamed over
// it, and the folder flushed.
bool save_atomically(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) return false;
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the file holds: the text and the state's fingerprint when written.
struct Saved {
  std::string text;
  std::string fingerprint;
};

// Writes the state when it changed since the file was written; false when
// the file cannot be written.
bool keep_state(const drive::fake::FakeService& service, const drive::fake::SeededAccount& seeded,
                const std::filesystem::path& file, Saved& saved) {
  std::string fingerprint = service.state_fingerprint();
  if (fingerprint == saved.fingerprint) return true;
  auto text = service.state_text(seeded);
  if (!text) {
    std::cerr << "fake-service: the state cannot be written: " << text.error().to_string() << "\n";
    return false;
  }
  if (*text != saved.text && !save_atomically(file, *text)) {
    std::cerr << "fake-service: cannot write " << file << ": " << std::strerror(errno) << "\n";
    return false;
  }
  saved = Saved{std::move(*text), std::move(fingerprint)};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  drive::fake::Options options;
  bool files = false;
  std::uint16_t editor_port = 0;
  std::optional<std::filesystem::path> state_file;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--control") {
      options.control = true;
      // Page tests run several browsers at once, each page holding a long
      // poll for each of its drives, the notification stream and a few
      // keep-alive connections; the walk keeps a page open in every worker.
      options.threads = 256;
    } else if (arg == "--seed-files") {
      files = true;
    } else if (arg == "--state" && i + 1 < argc) {
      state_file = argv[++i];
    } else if ((arg == "--port" || arg == "--editor-port" || arg == "--gateway-port") && i + 1 < argc) {
      std::string_view value = argv[++i];
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
        std::cerr << "fake-service: --port takes a number from 0 to 65535\n";
        return 2;
      }
      if (arg == "--gateway-port") options.gateway_port = static_cast<std::uint16_t>(port);
      else (arg == "--port" ? options.port : editor_port) = static_cast<std::uint16_t>(port);
    } else {
      std::cerr << "usage: fake-service [--port N] [--gateway-port N] [--control] [--seed-files] [--editor-port N]"
                   " [--state FILE]\n";
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  if (editor_port != 0) options.editor_origin = "http://127.0.0.1:" + std::to_string(editor_port);
  auto service = drive::fake::FakeService::start(options);
  if (!service) {
    std::cerr << "fake-service: " << service.error().to_string() << "\n";
    return 1;
  }
  std::unique_ptr<drive::fake::OfficeEditor> editor;
  if (editor_port != 0) {
    auto started = drive::fake::OfficeEditor::start(editor_port);
    if (!started) {
      std::cerr << "fake-service: " << started.error().to_string() << "\n";
      return 1;
    }
    editor = std::move(*started);
  }
  drive::fake::SeededAccount seeded;
  Saved saved;
  const auto stored = state_file ? read_file(*state_file) : std::nullopt;
  if (stored) {
    auto loaded = (*service)->load_state(*stored);
    if (!loaded) {
      std::cerr << "fake-service: " << *state_file << " cannot be read: " << loaded.error().to_string() << "\n";
      return 1;
    }
    seeded = std::move(*loaded);
    saved.text = *stored;
  } else {
    seeded = (*service)->seed();
    if (files && !seed_files(**service, seeded)) {
      std::cerr << "fake-service: the demo files could not be seeded\n";
      return 1;
    }
  }
  if (state_file && !keep_state(**service, seeded, *state_file, saved)) return 1;
  std::cout << (*service)->address() << "\n";
  if (options.gateway_port) std::cout << "gateway " << (*service)->gateway_address() << "\n";
  std::cout
            << "email ada@example.test\n"
            << "password " << seeded.password << "\n"
            << "account " << seeded.account << "\n"
            << "device " << seeded.device << "\n"
            << "personal drive " << seeded.personal << "\n"
            << "team drive " << seeded.team << "\n"
            << "access token " << seeded.tokens.access_token << "\n"
            << "refresh token " << seeded.tokens.refresh_token << "\n"
            // Last, so that readers of the lines above read them as before.
            << "other device access token " << (*service)->sign_in(seeded.account, seeded.other_device).access_token
            << std::endl;

  if (state_file) {
    const timespec beat{1, 0};
    while (sigtimedwait(&stop_signals, nullptr, &beat) < 0) keep_state(**service, seeded, *state_file, saved);
  } else {
    int received = 0;
    sigwait(&stop_signals, &received);
  }
  (*service)->stop();
  saved.fingerprint.clear();  // the exit compares the whole text
  if (state_file && !keep_state(**service, seeded, *state_file, saved)) return 1;
  editor.reset();
  return 0;
}
