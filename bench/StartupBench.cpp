// Start-up as a clerk meets it, each program started as a process:
//  - from starting the program to its painted login window, against a minimal Qt program showing one
//    label (target: at most 1.3 times as long), under the offscreen platform and under Qt's xcb
//    platform on an X server of the benchmark's own (Xvfb on a free display), where the X
//    connection, input method and theme work a clerk's desktop pays are part of the time;
//  - from pressing "登录" to the painted main window with 100,000 receipts (target: at most 400 ms),
//    and until the history list has read, sorted and summed every row.
// The programs are qelvaro_startup_probe (the program with a reporting hook) and
// bench_minimal_window, both beside this one.

#include "ProbeProcess.h"
#include "RatioReporter.h"
#include "SampleReceipts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr int kReceipts = 100000;

// A program folder with the probe and a data folder of kReceipts receipts beside it, and a desktop
// folder of its own, so the shortcut the program refreshes lands there. Made once per run.
struct ProbeFolder
{
    QTemporaryDir dir;
    QString program;
    QProcessEnvironment environment;

    ProbeFolder()
    {
        const QString source = BenchDir() + QStringLiteral("/qelvaro_startup_probe");
        program = dir.path() + QStringLiteral("/qelvaro_startup_probe");
        if (!QFile::copy(source, program))
            std::abort();
        MakeReceiptFolder(dir.path(), kReceipts, QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template"));
        environment = ProbeEnvironment(dir.path());
    }
};

ProbeFolder &Folder()
{
    static ProbeFolder folder;
    return folder;
}

// The folder's environment with the xcb platform on the benchmark's X server.
const QProcessEnvironment &XcbEnvironment()
{
    static const QProcessEnvironment environment = XcbEnvironmentFrom(Folder().environment);
    return environment;
}

void BM_MinimalWindow(benchmark::State &state)
{
    const QString program = BenchDir() + QStringLiteral("/bench_minimal_window");
    for (auto _ : state) {
        const auto lines = RunAndRead(program, {}, Folder().environment, 1);
        state.SetIterationTime(static_cast<double>(lines.at(0).second) / 1e6);
    }
}
BENCHMARK(BM_MinimalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_LoginWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const auto lines = RunAndRead(Folder().program, {QStringLiteral("login")}, Folder().environment, 1);
        state.SetIterationTime(static_cast<double>(lines.at(0).second) / 1e6);
    }
}
BENCHMARK(BM_LoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The same two on the X server: what a clerk's desktop pays.
void BM_MinimalWindowXcb(benchmark::State &state)
{
    const QString program = BenchDir() + QStringLiteral("/bench_minimal_window");
    const QProcessEnvironment &environment = XcbEnvironment();
    for (auto _ : state) {
        const auto lines = RunAndRead(program, {}, environment, 1);
        state.SetIterationTime(static_cast<double>(lines.at(0).second) / 1e6);
    }
}
BENCHMARK(BM_MinimalWindowXcb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_LoginWindowXcb(benchmark::State &state)
{
    const QProcessEnvironment &environment = XcbEnvironment();
    for (auto _ : state) {
        const auto lines = RunAndRead(Folder().program, {QStringLiteral("login")}, environment, 1);
        state.SetIterationTime(static_cast<double>(lines.at(0).second) / 1e6);
    }
}
BENCHMARK(BM_LoginWindowXcb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The probe's own clock: from the press of "登录" to the painted main window; the whole list's
// loading is reported as a counter (ms).
void BM_LoginToMainWindow(benchmark::State &state)
{
    double complete = 0;
    for (auto _ : state) {
        const auto lines = RunAndRead(Folder().program, {QStringLiteral("main")}, Folder().environment, 3);
        const QList<QByteArray> main = lines.at(1).first.split(' ');
        const QList<QByteArray> whole = lines.at(2).first.split(' ');
        if (main.value(0) != "main" || whole.value(0) != "complete" || main.value(2) == "rows=0")
            std::abort();
        state.SetIterationTime(main.value(1).toDouble() / 1e6);
        complete += whole.value(1).toDouble() / 1000.0;
    }
    state.counters["whole_list_ms"] = complete / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoginToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The medians against their targets.
void PrintRatios(const RatioReporter &r)
{
    for (const auto &[platform, suffix] : {std::pair{"offscreen", ""}, std::pair{"xcb on Xvfb", "Xcb"}}) {
        const Measured *minimal = r.find(std::string("BM_MinimalWindow") + suffix);
        const Measured *login = r.find(std::string("BM_LoginWindow") + suffix);
        if (minimal != nullptr && login != nullptr && minimal->real > 0)
            std::printf("Start to login window / minimal Qt window (%s): %.2fx (%.0f ms / %.0f ms; target: at most "
                        "1.3x)\n",
                        platform, login->real / minimal->real, login->real, minimal->real);
    }
    if (const Measured *main = r.find("BM_LoginToMainWindow"))
        std::printf("Login to main window with %d receipts: %.0f ms (target: at most 400 ms); whole list after "
                    "%.0f ms\n",
                    kReceipts, main->real, main->counters.at("whole_list_ms"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
