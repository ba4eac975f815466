/*
 * Defines the database and its starting content. CreateStatements builds the CREATE TABLE and
 * CREATE INDEX statements for a new database and rewrites them for PostgreSQL, with tb_Translate's
 * columns taken from DeliveredInterfaceTexts. RequiredTables names the tables every database must
 * hold. AddStartingRows seeds the journal head row and a random receipt-check secret, each only
 * when absent. AddWhatOlderFilesLack creates the later tables in existing files of the default
 * engine and then seeds them inside one transaction, using the same statement constants as
 * CreateStatements, so new and upgraded files get identical definitions.
 */
#include "storage/Schema.h"

#include "storage/DbConnection.h"
#include "storage/PgDialect.h"

#include <sodium.h>

namespace Schema {

// Declared types give each column the behaviour the program relies on: TEXT keeps date-times and
// receipt, phone and ID-card numbers exactly as written (leading zeros included); INTEGER and
// NUMERIC turn quoted numerals into numbers; BLOB holds picture bytes. No column has a default the
// program depends on.
QStringList CreateStatements()
{
    // Each index follows the table it covers. The named constants, from GuestLookupIndex through
    // SecretTable, are the same statements AddWhatOlderFilesLack runs on older files. The journal
    // head and secret tables start empty here and are filled by AddStartingRows.
    QStringList statements = {
        QStringLiteral("CREATE TABLE tb_ReceiptMain (\n"
                       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Status TEXT,\n"
                       "  ReceiptNO TEXT,\n"
                       "  ReceiptDate TEXT,\n"
                       "  Destination TEXT,\n"
                       "  StartDate TEXT,\n"
                       "  Bus TEXT,\n"
                       "  Grouptype TEXT,\n"
                       "  MainName TEXT,\n"
                       "  MainPhone TEXT,\n"
                       "  MainIDCard TEXT,\n"
                       "  HeadCount INTEGER,\n"
                       "  AdultCount INTEGER,\n"
                       "  ChildCount INTEGER,\n"
                       "  AdultPrice NUMERIC,\n"
                       "  ChildPrice NUMERIC,\n"
                       "  Total NUMERIC,\n"
                       "  RealTotal NUMERIC,\n"
                       "  RealTotalBig TEXT,\n"
                       "  Paytype TEXT,\n"
                       "  Remark TEXT,\n"
                       "  Creator TEXT,\n"
                       "  PrintTimes INTEGER,\n"
                       "  LastPrint TEXT,\n"
                       "  LastEditor TEXT,\n"
                       "  LastEditTime TEXT,\n"
                       "  VoidDate TEXT,\n"
                       "  IsDeleted INTEGER,\n"
                       "  DeleteTime TEXT,\n"
                       "  Deleter TEXT\n"
                       ")"),
        QStringLiteral("CREATE INDEX ix_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO)"),
        QStringLiteral("CREATE TABLE tb_ReceiptDetail (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  [index] INTEGER,\n"
                       "  ReceiptNO TEXT,\n"
                       "  Years TEXT,\n"
                       "  Name TEXT,\n"
                       "  Phone TEXT,\n"
                       "  IDCard TEXT,\n"
                       "  Remark TEXT\n"
                       ")"),
        QStringLiteral("CREATE INDEX ix_ReceiptDetail_ReceiptNO ON tb_ReceiptDetail (ReceiptNO)"),
        QStringLiteral("CREATE TABLE tb_ReceiptNO (\n"
                       "  CustomText TEXT,\n"
                       "  FormatDate TEXT,\n"
                       "  NumLong INTEGER,\n"
                       "  OverAgain INTEGER,\n"
                       "  CurrDay INTEGER,\n"
                       "  CurrNum INTEGER\n"
                       ")"),
        QStringLiteral("CREATE TABLE tb_Setting (\n"
                       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Title TEXT,\n"
                       "  Label TEXT,\n"
                       "  Remark TEXT,\n"
                       "  TopMargin INTEGER,\n"
                       "  LeftMargin INTEGER,\n"
                       "  SgAddRows INTEGER,\n"
                       "  DecimalDigits INTEGER,\n"
                       "  MoneySymbols TEXT,\n"
                       "  ShowSgProduct TEXT,\n"
                       "  Logo BLOB,\n"
                       "  QRCode BLOB\n"
                       ")"),
        QStringLiteral("CREATE TABLE tb_User (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  RealName TEXT,\n"
                       "  Password TEXT,\n"
                       "  Power TEXT,\n"
                       "  Status TEXT\n"
                       ")"),
        QStringLiteral("CREATE TABLE tb_Tours (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Destination TEXT,\n"
                       "  StartDate TEXT,\n"
                       "  Bus TEXT,\n"
                       "  AdultPrice NUMERIC,\n"
                       "  ChildPrice NUMERIC,\n"
                       "  Remark TEXT\n"
                       ")"),
        QStringLiteral("CREATE TABLE tb_Guest (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Years TEXT,\n"
                       "  Name TEXT,\n"
                       "  Phone TEXT,\n"
                       "  IDCard TEXT,\n"
                       "  Remark TEXT\n"
                       ")"),
        GuestLookupIndex,
        QStringLiteral("CREATE TABLE tb_Paytype (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Name TEXT\n"
                       ")"),
        QStringLiteral("CREATE TABLE tb_Remark (\n"
                       "  ID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  Name TEXT\n"
                       ")"),
        MaintenanceAttemptsTable,
        JournalTable,
        JournalReceiptIndex,
        JournalTimeIndex,
        JournalHeadTable,
        SecretTable,
    };

    // tb_Translate gets Id plus one TEXT column per DeliveredInterfaceTexts entry, in list order:
    // the first two entries give Id INTEGER PRIMARY KEY, ReceiptNO TEXT, ReceiptDate TEXT. Names
    // are pasted in unquoted, so each must be a plain identifier and unique, or CREATE TABLE
    // fails. Nothing in this file adds a new entry's column to an existing tb_Translate.
    QString translate = QStringLiteral("CREATE TABLE tb_Translate (\n  Id INTEGER PRIMARY KEY");
    for (const InterfaceText &text : DeliveredInterfaceTexts())
        translate += QStringLiteral(",\n  ") + text.column + QStringLiteral(" TEXT");
    translate += QStringLiteral("\n)");
    statements.append(translate);
    return statements;
}

// Built once, on first call, as a function-local static and returned by reference, so every caller
// sees the same list. Each entry pairs a tb_Translate column name with the text delivered for it,
// and the list order is the column order CreateStatements uses.
const QList<InterfaceText> &DeliveredInterfaceTexts()
{
    // Where a text labels a receipt field its column carries that field's name, so a template can
    // print label and value side by side as [t."X"]：[d."X"].
    static const QList<InterfaceText> texts = {
        // receipt fields, as the editor labels them
        {QStringLiteral("ReceiptNO"), QStringLiteral("单据编号")},
        {QStringLiteral("ReceiptDate"), QStringLiteral("开单日期")},
        {QStringLiteral("Destination"), QStringLiteral("旅游路线")},
        {QStringLiteral("StartDate"), QStringLiteral("出发时间")},
        {QStringLiteral("Bus"), QStringLiteral("乘车地点")},
        {QStringLiteral("AdultPrice"), QStringLiteral("大人单价")},
        {QStringLiteral("ChildPrice"), QStringLiteral("小孩单价")},
        {QStringLiteral("MainName"), QStringLiteral("游客姓名")},
        {QStringLiteral("MainPhone"), QStringLiteral("联系电话")},
        {QStringLiteral("MainIDCard"), QStringLiteral("身份证号")},
        {QStringLiteral("AdultCount"), QStringLiteral("成人人数")},
        {QStringLiteral("ChildCount"), QStringLiteral("儿童人数")},
        {QStringLiteral("Grouptype"), QStringLiteral("组团方式")},
        {QStringLiteral("Paytype"), QStringLiteral("收款方式")},
        {QStringLiteral("Remark"), QStringLiteral("收据备注")},
        {QStringLiteral("Total"), QStringLiteral("合计金额")},
        {QStringLiteral("RealTotal"), QStringLiteral("实收金额")},
        {QStringLiteral("RealTotalBig"), QStringLiteral("大写金额")},
        {QStringLiteral("GroupTypeJoin"), QStringLiteral("散客随团")},
        {QStringLiteral("GroupTypeOwn"), QStringLiteral("独立成团")},
        // guest rows
        {QStringLiteral("Years"), QStringLiteral("年龄段")},
        {QStringLiteral("dRemark"), QStringLiteral("游客备注")},
        // further list columns
        {QStringLiteral("Status"), QStringLiteral("状态")},
        {QStringLiteral("HeadCount"), QStringLiteral("总人数")},
        {QStringLiteral("ListTotal"), QStringLiteral("应收金额")},
        {QStringLiteral("ListAdultPrice"), QStringLiteral("成人单价")},
        {QStringLiteral("ListChildPrice"), QStringLiteral("儿童单价")},
        {QStringLiteral("Creator"), QStringLiteral("开单人")},
        {QStringLiteral("PrintTimes"), QStringLiteral("打印次数")},
        {QStringLiteral("LastPrint"), QStringLiteral("最后打印")},
        {QStringLiteral("LastEditor"), QStringLiteral("最后修改人")},
        {QStringLiteral("LastEditTime"), QStringLiteral("最后修改时间")},
        {QStringLiteral("VoidDate"), QStringLiteral("作废时间")},
        // menu entries
        {QStringLiteral("MenuSystem"), QStringLiteral("系统功能")},
        {QStringLiteral("MenuUsers"), QStringLiteral("用户管理")},
        {QStringLiteral("MenuPassword"), QStringLiteral("修改密码")},
        {QStringLiteral("MenuBackup"), QStringLiteral("打开备份目录")},
        {QStringLiteral("MenuTranslate"), QStringLiteral("更改界面文字")},
        {QStringLiteral("MenuSetLogo"), QStringLiteral("设置Logo")},
        {QStringLiteral("MenuSetQRCode"), QStringLiteral("设置二维码")},
        {QStringLiteral("MenuSetting"), QStringLiteral("抬头设置")},
        {QStringLiteral("MenuReceiptNo"), QStringLiteral("收据编号")},
        {QStringLiteral("MenuTemplates"), QStringLiteral("模板管理")},
        {QStringLiteral("MenuSwitchTemplate"), QStringLiteral("切换当前模板")},
        {QStringLiteral("MenuEditTemplate"), QStringLiteral("修改当前模板")},
        {QStringLiteral("MenuRefreshTemplates"), QStringLiteral("刷新模板列表")},
        {QStringLiteral("MenuOpenTemplateDir"), QStringLiteral("打开模板目录")},
        {QStringLiteral("MenuRemarks"), QStringLiteral("备注")},
        {QStringLiteral("MenuGuests"), QStringLiteral("游客信息")},
        {QStringLiteral("MenuStatistics"), QStringLiteral("单据统计")},
        {QStringLiteral("MenuHelp"), QStringLiteral("帮助")},
        {QStringLiteral("MenuUserGuide"), QStringLiteral("使用帮助")},
        {QStringLiteral("MenuRecycleBin"), QStringLiteral("单据回收站")},
        {QStringLiteral("MenuCalculator"), QStringLiteral("计算器")},
        // printed by the templates only
        {QStringLiteral("BottomRemark"), QStringLiteral("温馨提示：请妥善保管本收据，出发当天凭收据乘车。")},
        {QStringLiteral("Payee"), QStringLiteral("收款人")},
        {QStringLiteral("CustomerSign"), QStringLiteral("游客签字")},
        {QStringLiteral("ReprintMark"), QStringLiteral("补打")},
    };
    return texts;
}

// The ten tables every database must hold. The journal, journal head, secret and maintenance
// tables are not among them; on files of the default engine, AddWhatOlderFilesLack adds those.
QStringList RequiredTables()
{
    return {Table::ReceiptMain, Table::ReceiptDetail, Table::ReceiptNO, Table::Setting, Table::Translate,
            Table::User,        Table::Tours,         Table::Guest,     Table::Paytype, Table::Remark};
}

// Starts from the default list. For PostgreSQL, each statement, the built tb_Translate one
// included, goes through PgDialect::TranslateDefinition. The unique receipt-number index is then
// appended, already in PostgreSQL form, so it sits beside the plain ix_ReceiptMain_ReceiptNO index
// instead of replacing it. Any other engine gets the list unchanged.
QStringList CreateStatements(DbConnection::Engine engine)
{
    QStringList statements = CreateStatements();
    if (engine == DbConnection::Engine::PostgreSQL) {
        for (QString &statement : statements)
            statement = PgDialect::TranslateDefinition(statement);
        // Receipt numbers are unique across desks: two desks can never store the same number.
        statements.append(QStringLiteral("CREATE UNIQUE INDEX ux_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO)"));
    }
    return statements;
}

// Seeds the two rows that the journal and the receipt checks start from, each only when absent, so
// running it on a seeded database writes nothing. It stops at the first failing statement and
// returns false, with *error set when error is not null; AddWhatOlderFilesLack passes null. It
// returns true early when the secret already exists, after the head-row step.
bool AddStartingRows(DbConnection &connection, SqlError *error)
{
    QueryResult found;
    if (!connection.query(QStringLiteral("select count(*) from tb_JournalHead where Id = 1"), {}, found, error))
        return false;
    // count(*) yields exactly one row, so cell (0,0) is the count. The insert runs only when that
    // count is 0, and if the insert fails the function ends before the secret is touched.
    if (found.value(0, 0).toLongLong() == 0 &&
        !connection.exec(QStringLiteral("insert into tb_JournalHead (Id, Seq, Hash) values (1, 0, '')"), {}, nullptr,
                         error))
        return false;
    if (!connection.query(QStringLiteral("select count(*) from tb_Secret where Name = ?"),
                          {{ReceiptCheckSecretName}, {}}, found, error))
        return false;
    // An existing secret is never replaced: the function ends here with true.
    if (found.value(0, 0).toLongLong() > 0)
        return true;
    // sodium_init returns 0 on first initialisation, 1 when already initialised and -1 on failure.
    // Only a negative result stops the function, so calling it again is harmless.
    if (sodium_init() < 0) {
        if (error != nullptr)
            *error = {-1, QStringLiteral("no source of random bytes")};
        return false;
    }
    // Left uninitialised because randombytes_buf overwrites all kReceiptCheckSecretBytes bytes
    // before the buffer is used.
    QByteArray secret(kReceiptCheckSecretBytes, Qt::Uninitialized);
    randombytes_buf(secret.data(), static_cast<size_t>(secret.size()));
    const bool added = connection.exec(QStringLiteral("insert into tb_Secret (Name, Value) values (?, ?)"),
                                       {{ReceiptCheckSecretName, secret}, {}}, nullptr, error);
    // Wipes this buffer whether or not the insert succeeded, before the QByteArray frees it; the
    // insert's result is returned only afterwards.
    sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    return added;
}

// Adds to an existing database of the default engine the guest lookup index, the maintenance
// table, and the journal and secret tables with their starting rows. Every error is ignored:
// statements run with null error pointers, and only the combined statement's result is checked, so
// one failing step does not stop the next. The function reports nothing.
void AddWhatOlderFilesLack(DbConnection &connection)
{
    // A server database is made whole by qelvaro-make-data; nothing is added at every login there.
    if (connection.engine() == DbConnection::Engine::PostgreSQL)
        return;
    connection.exec(GuestLookupIndex, {}, nullptr, nullptr);
    connection.exec(MaintenanceAttemptsTable, {}, nullptr, nullptr);
    // The journal and the secrets come together: one statement unit, so a file never has half of them.
    if (connection.exec(JournalTable + QStringLiteral(";") + JournalReceiptIndex + QStringLiteral(";") +
                            JournalTimeIndex + QStringLiteral(";") + JournalHeadTable + QStringLiteral(";") +
                            SecretTable,
                        {}, nullptr, nullptr)) {
        QueryResult found;
        // Both counts come back as columns 0 and 1 of one row. The early return needs the query to
        // succeed and both counts to be above zero. A failed query falls through to
        // AddStartingRows, which checks each row again before inserting.
        if (connection.query(QStringLiteral("select (select count(*) from tb_JournalHead where Id = 1), "
                                            "(select count(*) from tb_Secret where Name = ?)"),
                             {{ReceiptCheckSecretName}, {}}, found, nullptr) &&
            found.value(0, 0).toLongLong() > 0 && found.value(0, 1).toLongLong() > 0)
            return;
        // The head row and the secret are written in one transaction, committed only when
        // AddStartingRows succeeds, so a failure leaves no committed head row without its secret.
        // If the transaction is not active, nothing is written.
        SqlTransaction transaction(connection);
        if (transaction.isActive() && AddStartingRows(connection, nullptr))
            transaction.commit();
    }
}

} // namespace Schema
