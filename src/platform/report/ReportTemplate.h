#pragma once

#include "platform/report/QrSymbol.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QXmlStreamAttributes>

// A receipt template: a page of bands, each band holding text, image, line, rectangle and QR-code
// objects placed in millimetres. The file format is our own versioned XML; what this version does not
// know (attributes and elements written by a newer version or by hand) is kept and written back.
namespace Report {

inline constexpr int kFormatVersion = 1;
inline const QString kDefaultFontFamily = QStringLiteral("Noto Sans CJK SC");

// Content this version does not understand, kept verbatim for the next save.
struct Unknown
{
    QXmlStreamAttributes attributes;
    QString elements; // serialised XML of unknown child elements
};

struct Font
{
    QString family = kDefaultFontFamily;
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class ItemKind { Text, Image, Line, Rect, QrCode };
enum class ImageFit { None, Stretch, KeepAspect, Center };

struct Item
{
    ItemKind kind = ItemKind::Text;
    QString name;
    double x = 0; // mm, from the band's top left corner
    double y = 0;
    double w = 20;
    double h = 5;
    QString printWhen; // an expression; empty: always

    // Text: literal text with [ ... ] expressions. A QR code encodes the same kind of text.
    QString text;
    Font font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wrap = true;
    bool grow = false; // grows (and grows its band) to fit the text
    QString frame;     // sides drawn: any of "l", "t", "r", "b"
    double frameWidth = 0.2;
    double padding = 0.5;
    QColor color = Qt::black;

    // Image: an expression giving the picture's bytes (or a file path).
    QString source;
    ImageFit fit = ImageFit::KeepAspect;

    // QR code: a square symbol, as large as the box allows, centred in it with its quiet zone.
    QrLevel qrLevel = QrLevel::M;

    // Line from (x, y) to (x2, y2); rectangle over x, y, w, h.
    double x2 = 0;
    double y2 = 0;
    double lineWidth = 0.2;

    Unknown unknown;
};

enum class BandKind { ReportTitle, PageHeader, MasterHeader, MasterData, MasterFooter, ReportSummary, PageFooter };

struct Band
{
    BandKind kind = BandKind::MasterData;
    double height = 10; // mm
    QString dataset;    // MasterData: the data set whose rows it repeats for
    QString extraRows;  // MasterData: an expression, blank rows printed after the data rows
    QList<Item> items;
    Unknown unknown;
};

struct PageSetup
{
    double width = 210; // mm
    double height = 99;
    bool continuous = false; // roll paper: one page as long as the content
    QString offsetX;         // expressions (mm) moving everything printed, for printer calibration
    QString offsetY;
    Unknown unknown;
};

struct Template
{
    int formatVersion = kFormatVersion;
    QString name;
    PageSetup page;
    QList<Band> bands;
    Unknown unknown;
    bool newerVersion = false; // written by a newer version: printable, but saving is refused

    bool isEmpty() const { return bands.isEmpty(); }
};

QString BandKindName(BandKind kind);
bool BandKindFromName(const QString &name, BandKind *kind);
QString AlignmentText(Qt::Alignment align);
Qt::Alignment AlignmentFromText(const QString &text);

// Reads a template file. A missing file gives an empty template and no error; a malformed one an
// error message (and an empty template), never a crash.
struct ReadResult
{
    Template report;
    bool exists = false;
    QString error;
};
ReadResult ReadTemplate(const QString &path);
ReadResult ParseTemplate(const QByteArray &xml);

// The XML of a template in the current format version. `ok` is false when a text of the template
// cannot be written as XML (the bytes are then not a readable template).
QByteArray SerializeTemplate(const Template &report, bool *ok = nullptr);
// Writes the file atomically, keeping the previous file as "<path>.bak". Refused for a template of a
// newer format version.
bool WriteTemplate(const Template &report, const QString &path, QString *error);

} // namespace Report
