// The tests' program runner: output, error stream, exit status, input, environment and
// timeout, on real child processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/Process.h"

using testsupport::RunOptions;
using testsupport::RunProgram;
using testsupport::RunShell;

TEST(ProcessRunner, KeepsOutputAndErrorApartOrTogether) {
  const std::string line = "echo out; echo err >&2; exit 3";
  auto apart = RunShell(line);
  EXPECT_EQ(apart.status, 3);
  EXPECT_EQ(apart.out, "out\n");
  EXPECT_EQ(apart.err, "err\n");
  EXPECT_FALSE(apart.timedOut);

  // Without options RunProgram puts both streams in `out`, in the order written, while RunShell
  // above kept them apart.
  auto merged = RunProgram("/bin/sh", {"-c", line});
  EXPECT_EQ(merged.status, 3);
  EXPECT_EQ(merged.out, "out\nerr\n");
  EXPECT_TRUE(merged.err.empty());
}

TEST(ProcessRunner, ArgumentsPassUnquotedAndUnsplit) {
  // The shell takes the word after its script as $0, so "$@" starts at "a b". printf repeats its
  // format for each argument, which makes the empty one visible as [] and shows $HOME arriving
  // unexpanded.
  auto r = RunProgram("/bin/sh", {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "it's", "", "$HOME"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a b][it's][][$HOME]");
}

TEST(ProcessRunner, FeedsInputLargerThanAPipeWhileReadingOutput) {
  // One MiB overfills the pipes: cat would block on its output while the runner blocked on cat's
  // input, unless the runner serves both at once.
  std::string input(1 << 20, 'x');
  for (std::size_t i = 0; i < input.size(); i += 97) input[i] = '\n';
  RunOptions options;
  options.input = input;
  auto r = RunProgram("cat", {}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), input.size());
  EXPECT_TRUE(r.out == input);
}

TEST(ProcessRunner, SetsAndUnsetsEnvironmentVariables) {
  setenv("QV_RUNNER_KEEP", "kept", 1);
  setenv("QV_RUNNER_DROP", "dropped", 1);
  setenv("QV_RUNNER_OVER", "old", 1);
  RunOptions options;
  // Only the first '=' separates name from value, so the second variable holds "a=b".
  options.env = {"QV_RUNNER_OVER=new", "QV_RUNNER_NEW=a=b"};
  options.unset = {"QV_RUNNER_DROP"};
  // The form ${NAME-unset} prints "unset" only for a variable that does not exist; one merely
  // emptied would print nothing.
  auto r = RunShell("printf '%s,%s,%s,%s' \"$QV_RUNNER_KEEP\" \"${QV_RUNNER_DROP-unset}\" \"$QV_RUNNER_OVER\" \"$QV_RUNNER_NEW\"",
                    options);
  EXPECT_EQ(r.out, "kept,unset,new,a=b");
  EXPECT_STREQ(std::getenv("QV_RUNNER_DROP"), "dropped") << "this process's environment is left alone";
  for (const char* n : {"QV_RUNNER_KEEP", "QV_RUNNER_DROP", "QV_RUNNER_OVER"}) unsetenv(n);
}

TEST(ProcessRunner, StatusOfASignalAndOfAProgramThatCannotStart) {
  // $$ is the shell's own process id, so the shell dies of SIGTERM and reports 143.
  EXPECT_EQ(RunShell("kill -TERM $$").status, 128 + 15);
  auto missing = RunProgram("/nonexistent/program", {});
  // No exit status can be -1, so a failed start is distinct from any result of a program that ran.
  EXPECT_EQ(missing.status, -1);
  EXPECT_NE(missing.err.find("/nonexistent/program"), std::string::npos) << missing.err;
}

TEST(ProcessRunner, KillsAProgramThatOutstaysItsTimeout) {
  auto start = std::chrono::steady_clock::now();
  RunOptions options;
  options.timeoutSeconds = 0.3;
  // With exec, sleep takes over the shell's process, so no separate child is left holding the
  // output pipe open after the kill.
  auto r = RunShell("echo started; exec sleep 30", options);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 128 + 9);
  EXPECT_EQ(r.out, "started\n");
  // Ten seconds allows for a slow machine yet stays well under the sleep's 30.
  EXPECT_LT(took, 10);
}
