// Makes a program folder's data as a busy desk has it, for benchmarks and for trying the program on
// a large data set:
//   qelvaro_sample_data <program folder> [receipts] [guests per receipt]
// writes <program folder>/Data (encrypted, with the delivered templates) holding the receipts (1,000,000
// with 5 guests each unless told): ten years of a desk issuing 300 receipts a day.

#include "SampleReceipts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: %s <program folder> [receipts] [guests per receipt]\n", argv[0]);
        return 2;
    }
    const int receipts = args.size() > 2 ? args.at(2).toInt() : 1000000;
    const int guests = args.size() > 3 ? args.at(3).toInt() : 5;
    const QString folder = QDir(args.at(1)).absolutePath();
    if (receipts <= 0 || guests < 0 || QDir(folder + QStringLiteral("/Data")).exists()) {
        std::fprintf(stderr, "needs a positive number of receipts and a folder without Data\n");
        return 2;
    }
    QDir().mkpath(folder);
    QElapsedTimer clock;
    clock.start();
    const QString file =
        MakeReceiptFolder(folder, receipts, QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template"), guests);
    std::printf("%s: %d receipts, %d guests each, made in %.1f s\n", qPrintable(file), receipts, guests,
                static_cast<double>(clock.elapsed()) / 1000.0);
    return 0;
}
