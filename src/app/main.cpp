#include "firstframequit.h"
#include "launcher.h"

namespace {
// For the start-up benchmark (scripts/bench): with BRIVANE_BENCH_EXIT_AFTER_FIRST_FRAME set, the
// program ends as soon as its window has shown its first frame.
void quitAfterFirstFrameWhenAsked() {
    if (qEnvironmentVariableIsSet("BRIVANE_BENCH_EXIT_AFTER_FIRST_FRAME"))
        new QuitAfterFirstFrame(QCoreApplication::instance());
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(quitAfterFirstFrameWhenAsked)

int main(int argc, char **argv) {
    return runBrivane(argc, argv);
}
