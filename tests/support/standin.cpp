#include "support/standin.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillmap::testing {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Loading the sample graph takes about a second; a machine running every test at once, or a
// sanitizer build beside it, may take far longer. A graph of 100k pages takes minutes.
constexpr auto kReadyTimeout = std::chrono::seconds(180);
constexpr auto kStopGrace = std::chrono::seconds(5);
// A control request answers at once; this only keeps a hung stand-in from hanging the test.
constexpr int kRequestTimeoutSeconds = 60;

// Gives 32 hexadecimal digits: four 32-bit values, each padded to 8 so that leading zeros do not
// shorten the token. The ninth character of the buffer holds the terminator.
std::string random_token() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", device());
    token += part;
  }
  return token;
}

// A file that cannot be opened reads as an empty string, so callers need no separate check for a
// log that was never created.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Call this directly after the failed call, before anything else can overwrite errno.
std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

/// Reads the stand-in's ready line ("listening on http://127.0.0.1:PORT"), or says why not.
Result<std::string, std::string> read_ready_url(int fd) {
  // The deadline is fixed once, so neither interrupted polls nor bytes trickling in extend the
  // wait.
  const auto deadline = Clock::now() + kReadyTimeout;
  std::string line;
  while (line.empty() || line.back() != '\n') {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return err(std::string("the stand-in did not get ready in time"));
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return err(errno_text("poll"));
    // A time-out or an interrupted poll goes back to the top, where the remaining time decides
    // whether to give up.
    if (ready <= 0) continue;
    char c;
    const ssize_t n = ::read(fd, &c, 1);
    // End of file arrives only once every write end is closed, which is why start closes its own
    // copy after spawning.
    if (n == 0) return err(std::string("the stand-in ended before it was ready"));
    if (n < 0 && errno != EINTR) return err(errno_text("read"));
    if (n == 1) line += c;
  }
  constexpr std::string_view kPrefix = "listening on ";
  if (line.rfind(kPrefix, 0) != 0) return err("unexpected first line from the stand-in: " + line);
  return line.substr(kPrefix.size(), line.size() - kPrefix.size() - 1);
}

/// Waits up to `grace` for the process to end; true when it did (and was reaped).
bool reap(pid_t pid, Clock::duration grace) {
  const auto deadline = Clock::now() + grace;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended. A result of 0
    // means it is still running.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct Pipe {
  int read = -1;
  int write = -1;
};

Result<Pipe, std::string> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of every other process the test starts (quillmap
  // itself, say), so that the stand-in sees its input close when this process ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) return err(errno_text("pipe2"));
  return Pipe{fds[0], fds[1]};
}

// GTEST_SKIP returns from the function it is written in, so it lives in a function of its own.
void skip_without_standin() {
  GTEST_SKIP() << "needs the Logseq stand-in";
}

}  // namespace

// The object exists before the steps that can fail, so an early return destroys it, and the
// destructor stops a child already running and removes the directory.
Result<std::unique_ptr<Standin>, std::string> Standin::start(StandinOptions options) {
  std::unique_ptr<Standin> standin(new Standin());
  std::string dir_template = (fs::temp_directory_path() / "quillmap-standin-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so the template must be a mutable string
  // and dir is taken from it afterwards.
  if (::mkdtemp(dir_template.data()) == nullptr) return err(errno_text("mkdtemp"));
  const fs::path dir = dir_template;
  standin->config_path_ = (dir / "config.json").string();
  const fs::path log = dir / "standin.log";

  const char* real_url = std::getenv("QUILLMAP_TEST_LOGSEQ_URL");
  const char* real_token = std::getenv("QUILLMAP_TEST_LOGSEQ_TOKEN");
  if (real_url != nullptr && real_token != nullptr && *real_url != '\0' && *real_token != '\0') {
    standin->url_ = real_url;
    standin->token_ = real_token;
  } else {
    standin->token_ = random_token();
    const std::string program = QUILLMAP_SOURCE_DIR "/standin/logseq-standin";
    const std::string graph =
        options.graph.empty() ? QUILLMAP_SOURCE_DIR "/tests/fixtures/sample" : options.graph;
    std::vector<std::string> args = {program,         "--port",  "0",  "--token",
                                     standin->token_, "--graph", graph};
    args.insert(args.end(), options.args.begin(), options.args.end());
    // These pointers refer into the strings of args, which must stay unchanged until the spawn.
    // The closing null ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    QM_TRY(const Pipe in, make_pipe());
    QM_TRY(const Pipe out, make_pipe());
    standin->stdin_fd_ = in.write;
    standin->stdout_fd_ = out.read;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on descriptors 0 and 1 do not inherit close-on-exec, so the child keeps them
    // while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    // Standard error goes to a file rather than a pipe nobody drains; it is shown when the
    // stand-in fails to start and when it is stopped having written something.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned =
        ::posix_spawn(&standin->pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent gives up its copies of the child's ends. Holding the write end would hide the
    // child's death from read_ready_url, which would then wait for the full time-out.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in.read);
    ::close(out.write);
    // posix_spawn returns the error number instead of setting errno. The pid is unspecified after
    // a failure, so it is reset to keep the destructor from signalling some other process.
    if (spawned != 0) {
      standin->pid_ = 0;
      return err("cannot start " + program + ": " + std::strerror(spawned));
    }
    auto url = read_ready_url(standin->stdout_fd_);
    // The log is read into the message before returning, since destroying standin deletes the
    // directory that holds it.
    if (!url.ok()) return err(url.error() + "\n" + read_file(log));
    standin->url_ = std::move(url).value();
  }

  json::object config;
  config["apiUrl"] = standin->url_;
  config["authToken"] = standin->token_;
  config["timeoutMs"] = options.timeout_ms;
  // The temporary stream is closed at the end of this statement, so the file is flushed before the
  // caller gets its path.
  std::ofstream(standin->config_path_) << json::write(config);
  return standin;
}

// The order matters: the child is asked to end, then killed if it outlasts the grace period, and
// reaped either way so that no zombie remains. Its output pipe stays open until then, so a late
// write does not hit a pipe without a reader.
Standin::~Standin() {
  const fs::path dir = fs::path(config_path_).parent_path();
  if (pid_ > 0) {
    ::close(stdin_fd_);
    ::kill(pid_, SIGTERM);
    if (!reap(pid_, kStopGrace)) {
      ::kill(pid_, SIGKILL);
      reap(pid_, kStopGrace);
    }
    ::close(stdout_fd_);
    // Must come before remove_all, which deletes the log.
    const std::string log = read_file(dir / "standin.log");
    if (!log.empty()) std::cerr << "The Logseq stand-in wrote to standard error:\n" << log;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// Opens a new connection for each call. An error means that no complete answer came back; an HTTP
// error status is still a successful result, left for the caller to judge.
Result<HttpAnswer, std::string> Standin::post(std::string_view path, std::string_view body) const {
  auto parsed = boost::urls::parse_uri(url_);
  if (!parsed) return err("not a URL: " + url_);
  const std::string host(parsed->host());
  const std::string port = parsed->has_port() ? std::string(parsed->port()) : "80";

  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  // A failed lookup gives an empty list, for which connect sets ec itself, so the one check below
  // covers both steps.
  boost::asio::connect(socket, tcp::resolver(io).resolve(host, port, ec), ec);
  if (ec) return err("cannot connect to " + url_ + ": " + ec.message());
  const timeval limit{kRequestTimeoutSeconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  http::request<http::string_body> request(http::verb::post, std::string(path), 11);
  request.set(http::field::host, host);
  request.set(http::field::authorization, "Bearer " + token_);
  request.set(http::field::content_type, "application/json");
  request.body() = std::string(body);
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  request.prepare_payload();
  http::write(socket, request, ec);
  if (ec) return err("cannot send to " + url_ + ": " + ec.message());

  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response, ec);
  if (ec) return err("no answer from " + url_ + ": " + ec.message());
  return HttpAnswer{response.result_int(), std::move(response.body())};
}

// Sends the members plus the action as one object, so set_fault posts {"fault": ..., "action":
// "setFault"}. Returns true only for status 200 with a body that parses, and writes to answer only
// then. Failures are recorded as non-fatal, so the calling test goes on.
bool Standin::control(std::string_view action, json::object members, json::value* answer) {
  if (is_real_logseq()) {
    // The skip returns only from the helper, so this function must return by itself.
    skip_without_standin();
    return false;
  }
  members["action"] = action;
  auto res = post("/__control", json::write(members));
  if (!res.ok()) {
    ADD_FAILURE() << "control " << action << ": " << res.error();
    return false;
  }
  if (res->status != 200) {
    ADD_FAILURE() << "control " << action << " answered HTTP " << res->status << ": " << res->body;
    return false;
  }
  auto parsed = json::parse(res->body, 64);
  if (!parsed.ok()) {
    ADD_FAILURE() << "control " << action << " answered a body that is not JSON: " << res->body;
    return false;
  }
  if (answer != nullptr) *answer = std::move(parsed).value();
  return true;
}

void Standin::set_fault(const json::value& fault) {
  control("setFault", {{"fault", fault}});
}

void Standin::clear_faults() {
  control("clearFaults", {});
}

// An empty array can also mean that the control request failed, in which case the test already
// carries a failure or a skip.
json::array Standin::requests() {
  json::value answer;
  if (!control("takeRequests", {}, &answer)) return {};
  const auto* records = answer.as_object().if_contains("requests");
  return records != nullptr && records->is_array() ? records->get_array() : json::array{};
}

void Standin::set_spelling(std::string_view spelling) {
  control("setSpelling", {{"spelling", spelling}});
}

void Standin::set_current(const json::value& current) {
  control("setCurrent", {{"current", current}});
}

// Static because GoogleTest builds a new fixture object for each test, while the process must last
// for the whole suite.
std::unique_ptr<Standin> StandinSuite::shared_;
std::string StandinSuite::start_error_;

void StandinSuite::SetUpTestSuite() {
  auto started = Standin::start();
  if (started.ok()) {
    shared_ = std::move(started).value();
  } else {
    // The error is only kept here; SetUp reports it in each test.
    start_error_ = started.error();
  }
}

void StandinSuite::TearDownTestSuite() {
  shared_.reset();
}

// A fatal failure here keeps GoogleTest from running the test body, so standin() is not reached
// with a null pointer.
void StandinSuite::SetUp() {
  ASSERT_NE(shared_, nullptr) << start_error_;
}

}  // namespace quillmap::testing
