/*
 * Lays out a new desk's data folders and builds the database only when none exists yet. Create
 * makes the folders and copies missing report templates. It then builds into a ".new" file beside
 * the target through BuildDatabase, which runs every schema statement, the RequiredRows inserts
 * and Schema::AddStartingRows in one transaction. Only a committed build is renamed into place.
 */
#include "storage/DeliveredData.h"

#include "storage/AppPaths.h"
#include "storage/Schema.h"
#include "storage/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One insert statement, with values bound to its ? placeholders in order.
struct Row
{
    QString sql;
    QVariantList values;
};

QList<Row> RequiredRows()
{
    // The fixed rows: setting row 1 with the receipt's wording, the receipt-number format, and one
    // user whose name and power are both StoredText::PowerSuper.
    QList<Row> rows = {
        {QStringLiteral("insert into tb_Setting (id, Title, Label, Remark, TopMargin, LeftMargin, SgAddRows, "
                        "DecimalDigits, MoneySymbols, ShowSgProduct)\nvalues (1, ?, ?, ?, 0, 0, 8, 2, ?, 'True')"),
         {QStringLiteral("旅游团费收款收据"), QStringLiteral("第二联 交游客"),
          QStringLiteral("本收据为收款凭证，请妥善保管；如需退改请持本收据办理。"), QStringLiteral("￥")}},
        {QStringLiteral("insert into tb_ReceiptNO (CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum)\n"
                        "values ('', 'yyyyMMdd', 4, -1, 0, 0)"),
         {}},
        {QStringLiteral("insert into tb_User (RealName, Password, Power, Status)\nvalues (?, '', ?, ?)"),
         {StoredText::PowerSuper, StoredText::PowerSuper, StoredText::UserActive}},
    };

    // tb_Translate: row 1 the designed wording, row 2 the wording in use (the same at first).
    QStringList columns;
    QStringList marks;
    QVariantList texts;
    for (const InterfaceText &text : Schema::DeliveredInterfaceTexts()) {
        columns.append(text.column);
        marks.append(QStringLiteral("?"));
        texts.append(text.text);
    }
    // Columns and placeholders come from the same loop, so they line up. With three texts, each
    // row reads insert into tb_Translate (Id, a, b, c) values (1, ?, ?, ?) and binds one shared
    // list.
    for (int id = 1; id <= 2; ++id) {
        rows.append({QStringLiteral("insert into tb_Translate (Id, ") + columns.join(QStringLiteral(", ")) +
                         QStringLiteral(")\nvalues (") + QString::number(id) + QStringLiteral(", ") +
                         marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                     texts});
    }

    // Reference rows an agency would otherwise type first.
    for (const char *name : {"现金", "微信", "支付宝", "银行卡"})
        rows.append({QStringLiteral("insert into tb_Paytype (Name) values (?)"), {QString::fromUtf8(name)}});
    // Each listed name becomes its own insert, one row per name.
    for (const char *name : {"请提前15分钟到达乘车地点", "儿童不占床位", "含景点首道门票", "费用已结清"})
        rows.append({QStringLiteral("insert into tb_Remark (Name) values (?)"), {QString::fromUtf8(name)}});
    return rows;
}

// Fills the file made by Create as a new database under `key`. On failure it answers false with
// the engine's message in `error`, and the guard's destructor undoes what was written.
bool BuildDatabase(const QString &file, const QByteArray &key, QString *error)
{
    SqliteConnection connection;
    SqlError failure;
    if (!connection.open(file, key, SqliteConnection::OpenMode::CreateNew, &failure)) {
        *error = failure.message;
        return false;
    }
    // Tables and rows share one transaction, so an early return leaves none of them once the guard
    // rolls back.
    SqlTransaction transaction(connection);
    if (!transaction.isActive()) {
        *error = transaction.error().message;
        return false;
    }
    for (const QString &statement : Schema::CreateStatements()) {
        if (!connection.exec(statement, {}, nullptr, &failure)) {
            *error = failure.message;
            return false;
        }
    }
    for (const Row &row : RequiredRows()) {
        SqlArgs args;
        args.positional = row.values;
        if (!connection.exec(row.sql, args, nullptr, &failure)) {
            *error = failure.message;
            return false;
        }
    }
    if (!Schema::AddStartingRows(connection, &failure)) {
        *error = failure.message;
        return false;
    }
    if (!transaction.commit()) {
        *error = transaction.error().message;
        return false;
    }
    return true;
}

} // namespace

namespace DeliveredData {

Result Create(const AppPaths &paths, const QByteArray &key, const QString &templateSourceDir)
{
    Result result;
    QDir dir;
    // The data folder is made owner-only. The template and grid folders use plain mkpath, which
    // also succeeds when they already exist.
    if (!OwnerOnly::MakeFolder(paths.dataDir())) {
        result.error = QStringLiteral("cannot create folder ") + paths.dataDir();
        return result;
    }
    for (const QString &folder : {paths.templateDir(), paths.gridDir()}) {
        if (!dir.mkpath(folder)) {
            result.error = QStringLiteral("cannot create folder ") + folder;
            return result;
        }
    }

    if (!templateSourceDir.isEmpty()) {
        // Receipt templates lie directly in the folder; other reports (the day close) each in a
        // folder of their own, so the receipt template menu never lists them.
        const QDir source(templateSourceDir);
        // Top-level names come first, then each subfolder's as folder/name, so one loop copies
        // both to the same relative place.
        QStringList names = source.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
        for (const QString &folder : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!dir.mkpath(paths.templateDir() + QLatin1Char('/') + folder)) {
                result.error = QStringLiteral("cannot create folder ") + folder;
                return result;
            }
            for (const QString &name :
                 QDir(source.filePath(folder)).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name))
                names.append(folder + QLatin1Char('/') + name);
        }
        for (const QString &name : names) {
            const QString target = paths.templateDir() + QLatin1Char('/') + name;
            // A template already present in Data/Template is left as it is.
            if (!QFileInfo::exists(target) && !QFile::copy(source.filePath(name), target)) {
                result.error = QStringLiteral("cannot copy template ") + name;
                return result;
            }
        }
    }

    const QString databaseFile = paths.databaseFile();
    // An existing database counts as success with createdDatabase false; it is not opened or
    // checked.
    if (QFileInfo::exists(databaseFile)) {
        result.ok = true;
        return result;
    }
    // Built beside the target and renamed at the end, so an interrupted run never leaves a
    // half-made database where the program would open it.
    // The engine makes its files readable by all but the umask; the empty file made here first is
    // the owner's alone, and the engine keeps that mode for it and gives it to its journal.
    const QString partial = databaseFile + QStringLiteral(".new");
    // Leftovers of an interrupted run are removed first, so the build starts from a fresh
    // owner-only empty file.
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));
    if (!OwnerOnly::MakeFile(partial)) {
        result.error = QStringLiteral("cannot create ") + partial;
        return result;
    }
    // A failed build keeps its own message; only a failed rename gets the generic text. Either way
    // the partial file is removed.
    if (!BuildDatabase(partial, key, &result.error) || !QFile::rename(partial, databaseFile)) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("cannot move the new database into place");
        QFile::remove(partial);
        return result;
    }
    result.ok = true;
    result.createdDatabase = true;
    return result;
}

} // namespace DeliveredData
