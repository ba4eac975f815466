#pragma once

// Programs run as processes by the start-up benchmarks: where they are, an environment of their own,
// an X server of the benchmark's own, and the lines they print with the time each arrived.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

// The folder this benchmark (and the programs built beside it) is in.
inline QString BenchDir()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// An environment for a program in `folder` under the offscreen platform, with a desktop folder of
// its own (so the shortcut the program refreshes lands there) and its own runtime folder.
inline QProcessEnvironment ProbeEnvironment(const QString &folder)
{
    QProcessEnvironment environment;
    const QString config = folder + QStringLiteral("/xdg-config");
    QDir().mkpath(config);
    QDir().mkpath(folder + QStringLiteral("/Desktop"));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly))
        std::abort();
    dirs.write("XDG_DESKTOP_DIR=\"" + folder.toUtf8() + "/Desktop\"\n");
    const QString runtime = folder + QStringLiteral("/xdg-runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return environment;
}

// Starts `program` and returns the lines it printed, each with the µs from the start to its arrival.
inline QList<QPair<QByteArray, qint64>> RunAndRead(const QString &program, const QStringList &args,
                                                   const QProcessEnvironment &environment, int expectedLines)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QList<QPair<QByteArray, qint64>> lines;
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    while (lines.size() < expectedLines && process.waitForReadyRead(20000)) {
        while (process.canReadLine())
            lines.append({process.readLine().trimmed(), clock.nsecsElapsed() / 1000});
    }
    if (!process.waitForFinished(20000) || process.exitCode() != 0 || lines.size() < expectedLines) {
        std::fprintf(stderr, "%s did not report as expected: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        std::abort();
    }
    return lines;
}

// An X server for the xcb runs: Xvfb on a display it picks itself (-displayfd writes the number it
// took to its standard output), ended with the application object.
struct XServer
{
    QProcess process;
    QString display;

    XServer()
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        if (!process.waitForStarted(10000)) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::abort();
        }
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        const QByteArray number = process.readLine().trimmed();
        if (number.isEmpty()) {
            std::fprintf(stderr, "Xvfb named no display: %s\n", process.readAllStandardError().constData());
            std::abort();
        }
        display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    ~XServer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

// The benchmark's X server, started on first use and ended with the application object.
inline const QString &XDisplay()
{
    static XServer *server = [] {
        auto *started = new XServer;
        qAddPostRoutine([] { delete server; });
        return started;
    }();
    return server->display;
}

// `base` with the xcb platform on the benchmark's X server.
inline QProcessEnvironment XcbEnvironmentFrom(const QProcessEnvironment &base)
{
    QProcessEnvironment xcb = base;
    xcb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    xcb.insert(QStringLiteral("DISPLAY"), XDisplay());
    // The server's first client pays for the server's own warming up; no clerk's program does.
    static bool warmed = false;
    if (!warmed) {
        RunAndRead(BenchDir() + QStringLiteral("/bench_minimal_window"), {}, xcb, 1);
        warmed = true;
    }
    return xcb;
}
