#pragma once

#include "platform/report/ReportLayout.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class ADOHelper;
class ReportData;
class AppPaths;
class IniHelper;
struct AppState;

// Printing receipts through templates, without the windows: the template list and the current
// template, the three data sets a template prints from, and counting prints.
class ReceiptPrinting
{
public:
    using Clock = std::function<QDateTime()>;

    ReceiptPrinting(ADOHelper &db, AppState &state, const IniHelper &ini, const AppPaths &paths,
                    Clock clock = &QDateTime::currentDateTime);

    // The templates in Data/Template ("x.fr3" shown as "x"), sorted by name so positions stay put.
    QStringList TemplateNames() const;
    // Reads TemplateIndex and resets it to 0 (also in the file) when it is past the last template.
    int RefreshTemplateIndex(int templateCount);
    // The same for the template menu being built from `names`: from now on the current template is
    // the one the menu shows at TemplateIndex, even when files are added to the folder meanwhile.
    int RefreshTemplateList(const QStringList &names);
    void ChooseTemplate(int index);
    // The file of the current template; empty when there is none.
    QString CurrentTemplatePath() const;
    static QString MissingTemplateText(const QString &path);

    enum class Outcome {
        Prepared,
        NoReceipt,   // "请先选择要打印的单据"
        VoidReceipt, // "你选择的是作废单据，不允许打印"
        NoTemplate,  // no template in the folder
        BadTemplate, // the file could not be read (error in `error`)
    };
    // Loads the current template, reads "s", "t" and "d" for the current receipt and lays it out.
    Outcome Prepare(Report::PreparedReport *prepared, QString *error = nullptr);

    // The data sets the designer offers as fields and previews with: "s", "t" and the current
    // receipt as "d" (no rows, but every column, when no receipt is current).
    void LoadData(ReportData *data);

    // Counts one print on the current receipt.
    bool CountPrint();

    static QString NoReceiptText() { return QStringLiteral("请先选择要打印的单据"); }
    static QString VoidReceiptText() { return QStringLiteral("你选择的是作废单据，不允许打印"); }
    static QString NoTemplateText();

    // The statement of the data set "d". Each of its rows also carries the receipt's check code and
    // the text of its QR code (history/ReceiptCheckCode.h), empty when the database's key is missing.
    static QString ReceiptDataStatement();
    static inline const QString CheckCodeField = QStringLiteral("CheckCode");
    static inline const QString CheckTextField = QStringLiteral("CheckText");

private:
    ADOHelper &m_db;
    AppState &m_state;
    const IniHelper &m_ini;
    const AppPaths &m_paths;
    Clock m_clock;
    QStringList m_menuNames; // the templates as the menu lists them; empty before the menu is built
};
