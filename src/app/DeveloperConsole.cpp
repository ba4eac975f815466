#include "app/DeveloperConsole.h"

#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"
#include "storage/PgDialect.h"

DeveloperConsole::DeveloperConsole(ADOHelper &db)
    : m_db(db)
{}

QueryResult DeveloperConsole::Tables()
{
    QueryResult tables;
    if (!m_db.IsNetwork()) {
        m_db.GetQuery(tables, QStringLiteral("select name, sql\nfrom sqlite_master\nwhere type = 'table'"));
        return tables;
    }
    // The server names tables in lower case; the list shows them as the program spells them.
    QueryResult server;
    if (!m_db.GetQuery(server, PgDialect::TablesQuery()))
        return tables;
    tables.open({QStringLiteral("name"), QStringLiteral("sql")}); // as the file's catalogue names them
    for (int row = 0; row < server.recordCount(); ++row) {
        const QString spelled = PgDialect::ProgramSpelling(server.text(row, 0));
        QString statement = server.text(row, 1);
        statement.replace(0, QStringLiteral("CREATE TABLE ").size() + spelled.size(),
                          QStringLiteral("CREATE TABLE ") + spelled);
        const QByteArray name = spelled.toUtf8();
        const QByteArray sql = statement.toUtf8();
        tables.addText(name.constData(), static_cast<int>(name.size()));
        tables.addText(sql.constData(), static_cast<int>(sql.size()));
    }
    return tables;
}

QString DeveloperConsole::RolledBackText()
{
    return QStringLiteral("语句开启的事务没有结束（缺少 COMMIT 或中途出错），已全部撤销，数据库未作任何更改。");
}

QString DeveloperConsole::UndoneText()
{
    return QStringLiteral("语句没有全部执行成功，已全部撤销，数据库未作任何更改。");
}

QString DeveloperConsole::ChangedText(qint64 rows)
{
    return QString::number(rows) + QStringLiteral(" 行受影响");
}

bool DeveloperConsole::ManagesItsOwnTransaction(const QString &text)
{
    qsizetype at = 0;
    // Blanks and comments before the first word.
    while (at < text.size()) {
        if (text.at(at).isSpace() || text.at(at) == QLatin1Char(';')) {
            ++at;
        } else if (text.mid(at, 2) == QLatin1String("--")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
            at = end < 0 ? text.size() : end + 1;
        } else if (text.mid(at, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), at + 2);
            at = end < 0 ? text.size() : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = at;
    while (end < text.size() && text.at(end).isLetter())
        ++end;
    static const QStringList control = {
        QStringLiteral("begin"),     QStringLiteral("commit"),  QStringLiteral("end"),  QStringLiteral("rollback"),
        QStringLiteral("savepoint"), QStringLiteral("release"), QStringLiteral("start")};
    return control.contains(text.mid(at, end - at).toLower());
}

DeveloperConsole::Outcome DeveloperConsole::Run(const QString &text)
{
    Outcome outcome;
    DbConnection *connection = m_db.Connection(QStringLiteral("ExecSQL"));
    if (connection == nullptr)
        return outcome;
    // Support staff need to see data; one reading statement shows its rows instead of running blind.
    if (connection->isSingleQuery(text)) {
        if (m_db.GetQuery(outcome.rows, text))
            outcome.kind = Outcome::Kind::Rows;
        return outcome;
    }
    SqlError error;
    qint64 changed = 0;
    if (connection->exec(text, {}, &changed, &error)) {
        outcome.changed = changed;
    } else {
        outcome.kind = Outcome::Kind::Failed;
        // A text run as one unit (or a single statement) left nothing behind; one that manages its
        // own transaction is told about below when it left one open.
        QString said = ADOHelper::ErrorText(QStringLiteral("ExecSQL"), error.message);
        if (!ManagesItsOwnTransaction(text))
            said += QStringLiteral("\n\n") + UndoneText();
        m_db.prompter().ShowError(said);
    }
    if (connection->isOpen() && connection->inTransaction()) {
        connection->rollbackAll();
        outcome.kind = Outcome::Kind::RolledBack;
        m_db.prompter().ShowError(RolledBackText());
    }
    return outcome;
}
