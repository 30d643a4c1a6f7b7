// Start-up of the release binary as an MCP host sees it: from spawning the process to the
// initialize answer and to the ready line, with the initialize request waiting in its input from
// the start. Beside it, what any process costs on this machine (spawning /bin/true until it ends)
// and what loading the binary costs (a start that fails at once on a missing configuration file).
//
// The binary is QUILLMAP_BINARY, else the quillmap beside this program's folder; the
// configuration is QUILLMAP_CONFIG, else a file written here (start-up never calls Logseq). The
// reported time is the wall time to the ready line; init_ms is the time to the initialize answer,
// and child_cpu_ms the processor time the child used in its whole life (its start, the handshake
// and its end once its input closes), which a busy machine inflates far less than wall time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// No start-up on any machine takes this long; a child that does is stuck, and the benchmark
// reports an error instead of hanging.
constexpr int kPatienceMs = 30'000;

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"quillmap-bench","version":"1.0.0"}}})"
    "\n";

fs::path binary_path() {
  if (const char* set = std::getenv("QUILLMAP_BINARY")) return set;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "quillmap";
}

fs::path config_path() {
  if (const char* set = std::getenv("QUILLMAP_CONFIG")) return set;
  static const fs::path written = [] {
    const fs::path path = fs::temp_directory_path() / "quillmap-startup-bench.json";
    std::ofstream(path) << R"({"apiUrl":"http://127.0.0.1:9","authToken":"bench"})";
    return path;
  }();
  return written;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double cpu_ms(const rusage& usage) {
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One child with pipes on its standard input, output and error.
class Child {
 public:
  Child(const fs::path& program, const fs::path& config) {
    std::array<int, 2> in{}, out{}, err{};
    if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      posix_spawn_file_actions_addclose(&actions, fd);
    }
    const std::string program_text = program.string();
    std::string config_env = "QUILLMAP_CONFIG=" + config.string();
    std::string home_env = "HOME=" + fs::temp_directory_path().string();
    std::string path_env = "PATH=/usr/bin:/bin";
    std::vector<char*> argv = {const_cast<char*>(program_text.c_str()), nullptr};
    std::vector<char*> envp = {config_env.data(), home_env.data(), path_env.data(), nullptr};
    started_ = Clock::now();
    if (posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
        0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~Child() {
    for (int fd : {stdin_, stdout_, stderr_}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0) wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool running() const { return pid_ > 0; }
  Clock::time_point started() const { return started_; }

  bool write_input(std::string_view text) {
    return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void close_input() {
    close(stdin_);
    stdin_ = -1;
  }

  // When the first line arrived on standard output and on standard error (each if asked for).
  struct Lines {
    std::optional<Clock::time_point> out;
    std::optional<Clock::time_point> err;
  };
  std::optional<Lines> first_lines(bool want_out, bool want_err) {
    Lines lines;
    std::string out_text, err_text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    while ((want_out && !lines.out) || (want_err && !lines.err)) {
      // A stream whose line came (or that is not wanted) is left out: poll skips negative fds.
      std::array<pollfd, 2> fds{pollfd{want_out && !lines.out ? stdout_ : -1, POLLIN, 0},
                                pollfd{want_err && !lines.err ? stderr_ : -1, POLLIN, 0}};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      const auto at = Clock::now();
      if (!read_line(fds[0], out_text, lines.out, at) ||
          !read_line(fds[1], err_text, lines.err, at)) {
        return std::nullopt;
      }
    }
    return lines;
  }

  // Waits for the end; its status and processor time, or nothing when it did not end normally.
  std::optional<double> wait() {
    int status = 0;
    rusage usage{};
    const pid_t pid = std::exchange(pid_, -1);
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return std::nullopt;
    exit_status_ = WEXITSTATUS(status);
    return cpu_ms(usage);
  }
  int exit_status() const { return exit_status_; }

 private:
  // Reads what is there; false when the stream ended before its first line.
  static bool read_line(const pollfd& fd, std::string& text,
                        std::optional<Clock::time_point>& line_at, Clock::time_point at) {
    if (!(fd.revents & (POLLIN | POLLHUP))) return true;
    char buffer[4096];
    const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    if (!line_at && text.find('\n') != std::string::npos) line_at = at;
    return true;
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  int exit_status_ = -1;
  Clock::time_point started_;
};

void BM_StartToReady(benchmark::State& state) {
  const fs::path binary = binary_path();
  const fs::path config = config_path();
  double init_ms = 0, cpu = 0;
  for (auto _ : state) {
    Child child(binary, config);
    if (!child.running() || !child.write_input(kInitialize)) {
      state.SkipWithError("could not start the binary");
      break;
    }
    const auto lines = child.first_lines(true, true);
    if (!lines) {
      state.SkipWithError("no initialize answer or no ready line");
      break;
    }
    child.close_input();
    const auto used = child.wait();
    if (!used || child.exit_status() != 0) {
      state.SkipWithError("the server did not end with status 0");
      break;
    }
    state.SetIterationTime(ms_between(child.started(), *lines->err) / 1e3);
    init_ms += ms_between(child.started(), *lines->out);
    cpu += *used;
  }
  state.counters["init_ms"] = benchmark::Counter(init_ms, benchmark::Counter::kAvgIterations);
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToReady)->UseManualTime()->Unit(benchmark::kMillisecond);

// Loading the binary and ending at the first step: the part of start-up that is the dynamic
// loader's and the C++ run-time's rather than the server's.
void BM_FailedStart(benchmark::State& state) {
  const fs::path binary = binary_path();
  const fs::path missing = fs::temp_directory_path() / "quillmap-startup-bench-missing.json";
  double cpu = 0;
  for (auto _ : state) {
    Child child(binary, missing);
    const auto lines = child.first_lines(false, true);
    const auto used = child.wait();
    if (!lines || !used || child.exit_status() != 1) {
      state.SkipWithError("the start did not fail as it should");
      break;
    }
    state.SetIterationTime(ms_between(child.started(), *lines->err) / 1e3);
    cpu += *used;
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FailedStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// Any process at all: spawning /bin/true until it has ended.
void BM_SpawnTrue(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    Child child("/bin/true", config_path());
    const auto used = child.wait();
    if (!used) {
      state.SkipWithError("/bin/true did not run");
      break;
    }
    state.SetIterationTime(ms_between(child.started(), Clock::now()) / 1e3);
    cpu += *used;
  }
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SpawnTrue)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
