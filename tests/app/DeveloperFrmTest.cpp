/*
 * Drives the developer console window through its widgets, found by object name, and checks what
 * each action leaves in the grid, in lblMsg, in the fixture's prompter and in the database file.
 * Each test gets a fresh AppFixture and a TfrmDeveloper whose clock always answers 12:34:56, so
 * the finish message can be compared word for word. The run helper is the path every statement
 * test takes: it puts the text into mmSQL and clicks btnExcute. The result is then read through
 * the fixture's own connection, and through a second ADOHelper opened on the same file to show
 * what is really committed.
 */
#include "app/DeveloperFrm.h"
#include "AppFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class DeveloperFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsTablesAndClickingARowCopiesItsStatement();
    void runsTextAndSaysWhenWhateverChanged();
    void textsThatManageTheirOwnTransaction();
    void textLeavingATransactionOpenIsRolledBack_data();
    void textLeavingATransactionOpenIsRolledBack();
    void aClosedTransactionIsKept();
    void aSelectShowsItsRowsReadOnly();

private:
    // Replaces the whole text of mmSQL before clicking, so each call runs only the given
    // statements and nothing typed earlier.
    void run(const QString &sql);
    QStringList remarks() { return m_app->db.GetNameList(QStringLiteral("tb_Remark")); }
    // What another program instance would read from the file now.
    QStringList remarksSeenElsewhere();
    // findChild searches the whole widget tree of the form by objectName and returns null when no
    // child of type T carries that name.
    template <typename T>
    T *child(const char *name)
    {
        return m_frm->findChild<T *>(QString::fromLatin1(name));
    }

    // Both pointers are created in init and deleted in cleanup, so each test function starts from
    // a new database and a new window.
    AppFixture *m_app = nullptr;
    TfrmDeveloper *m_frm = nullptr;
};

void DeveloperFrmTest::init()
{
    m_app = new AppFixture;
    // The third argument is the form's clock; a fixed time makes the 12:34:56 in the expected
    // lblMsg texts stable. With no parent, the window is top-level and only the delete in cleanup
    // destroys it.
    m_frm = new TfrmDeveloper(m_app->context, nullptr, [] { return QTime(12, 34, 56); });
    m_frm->show();
    // A failing QVERIFY in init fails the current test function before it runs.
    QVERIFY(QTest::qWaitForWindowExposed(m_frm));
}

void DeveloperFrmTest::cleanup()
{
    // The form goes first because it was built from the fixture's context and must not outlive it.
    delete m_frm;
    delete m_app;
}

void DeveloperFrmTest::run(const QString &sql)
{
    child<QPlainTextEdit>("mmSQL")->setPlainText(sql);
    QTest::mouseClick(child<QPushButton>("btnExcute"), Qt::LeftButton);
}

QStringList DeveloperFrmTest::remarksSeenElsewhere()
{
    // The second connection reports to its own prompter, so any box it raises is not counted by
    // the m_app->prompter checks in the tests.
    ScriptedPrompter quiet;
    ADOHelper other(m_app->folder.paths().databaseFile(), quiet);
    // Writing proves the file is not held locked by an open transaction of ours.
    if (!other.ExecSQL(QStringLiteral("update tb_Setting set Title = Title")))
        return {QStringLiteral("locked")};
    // Reached only after the write succeeded, so the names come from a connection that can see
    // committed data only.
    return other.GetNameList(QStringLiteral("tb_Remark"));
}

void DeveloperFrmTest::listsTablesAndClickingARowCopiesItsStatement()
{
    auto *tv = child<QListWidget>("tv");
    auto *sg = child<QTableWidget>("sg");
    // The fixture database has at least ten tables; the grid holds one row per table in the list.
    QVERIFY(tv->count() >= 10);
    QCOMPARE(sg->rowCount(), tv->count());
    QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("name"));
    QCOMPARE(sg->horizontalHeaderItem(1)->text(), QStringLiteral("sql"));
    QCOMPARE(sg->columnWidth(0), 200);

    const QList<QListWidgetItem *> user = tv->findItems(QStringLiteral("tb_User"), Qt::MatchExactly);
    QCOMPARE(user.size(), 1);
    // Selecting a table in the list moves the grid's current row to the same table, which the
    // check on column 0 confirms.
    tv->setCurrentItem(user.constFirst());
    const int row = sg->currentRow();
    QCOMPARE(sg->item(row, 0)->text(), QStringLiteral("tb_User"));
    // Clicking the statement cell, column 1, copies that table's CREATE TABLE text into mmSQL.
    QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualItemRect(sg->item(row, 1)).center());
    QVERIFY(child<QPlainTextEdit>("mmSQL")->toPlainText().startsWith(QStringLiteral("CREATE TABLE tb_User")));

    QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
    QCOMPARE(child<QPlainTextEdit>("mmSQL")->toPlainText(), QString());
}

void DeveloperFrmTest::runsTextAndSaysWhenWhateverChanged()
{
    // At least one remark is needed, so that the affected-row count in the first message cannot be
    // confused with the 0 of the second run.
    const qsizetype count = remarks().size();
    QVERIFY(count > 0);
    // The rows of an earlier SELECT go: they no longer show the database.
    run(QStringLiteral("select Name from tb_Remark"));
    // A select fills the grid with one row per record it returns.
    QCOMPARE(child<QTableWidget>("sg")->rowCount(), int(count));
    run(QStringLiteral("delete from tb_Remark"));
    QCOMPARE(remarks(), QStringList());
    // A statement that is not a select clears both rows and columns of the grid.
    QCOMPARE(child<QTableWidget>("sg")->rowCount(), 0);
    QCOMPARE(child<QTableWidget>("sg")->columnCount(), 0);
    // The message joins the fixed clock time with the number of rows changed; with three remarks
    // it would end in 3 行受影响.
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 12:34:56，%1 行受影响").arg(count));
    // Cleared so that the next comparison cannot pass on the text left by the run before.
    child<QLabel>("lblMsg")->clear();
    run(QStringLiteral("delete from tb_Remark")); // nothing left to change
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 12:34:56，0 行受影响"));
    QVERIFY(m_app->prompter.shown().isEmpty());

    // A failing statement raises one error box that names ExecSQL, and the message then carries
    // the time but no row count.
    run(QStringLiteral("delete from tb_NoSuchTable"));
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    QVERIFY(m_app->prompter.shownTexts().constFirst().startsWith(QStringLiteral("【方法】ExecSQL")));
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 12:34:56"));
}

void DeveloperFrmTest::textsThatManageTheirOwnTransaction()
{
    // Each text starts, after spaces and comments, with a transaction keyword in either letter
    // case, and "end" counts as one.
    for (const char *text : {"BEGIN; delete from tb_Remark;", "  -- note\n commit", "/* x */ SAVEPOINT s1;", "rollback",
                             "release s1", "end"})
        QVERIFY2(DeveloperConsole::ManagesItsOwnTransaction(QString::fromUtf8(text)), text);
    // A keyword later in the text, inside a string literal, at the start of a longer word, or an
    // empty text does not count.
    for (const char *text :
         {"delete from tb_Remark; BEGIN;", "insert into tb_Remark (Name) values ('begin')", "beginning", ""})
        QVERIFY2(!DeveloperConsole::ManagesItsOwnTransaction(QString::fromUtf8(text)), text);
}

void DeveloperFrmTest::textLeavingATransactionOpenIsRolledBack_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("errorBoxes"); // the statement error (if any) and the rollback notice
    // Every row leaves a transaction open; in the last, the failing insert stops the text before
    // its COMMIT, so the statement error comes before the rollback notice.
    QTest::newRow("begin, no commit") << "BEGIN; insert into tb_Remark (Name) values ('控制台');" << 1;
    QTest::newRow("begin immediate, no commit") << "begin immediate;\ndelete from tb_Remark" << 1;
    QTest::newRow("savepoint, no release") << "SAVEPOINT s1; delete from tb_Remark;" << 1;
    QTest::newRow("begin, fails half-way")
        << "BEGIN; delete from tb_Remark; insert into tb_NoSuchTable values (1); COMMIT;" << 2;
}

void DeveloperFrmTest::textLeavingATransactionOpenIsRolledBack()
{
    QFETCH(QString, sql);
    QFETCH(int, errorBoxes);
    // These checks read the database file directly through a second connection, which has nothing
    // to read when the data lives on a server.
    if (AppFixture::OnServer())
        QSKIP("the texts and what another program instance sees are the file's");
    const QStringList before = remarks();
    run(sql);
    // The last box is always the rollback notice, the connection named "test" has no open
    // transaction, and the remarks are back as they were.
    QCOMPARE(m_app->prompter.count(kErrorTitle), errorBoxes);
    QCOMPARE(m_app->prompter.shownTexts().constLast(), DeveloperConsole::RolledBackText());
    QVERIFY(!m_app->db.Connection(QStringLiteral("test"))->inTransaction());
    QCOMPARE(remarks(), before);

    // The run's later saves are real, and other desks can write.
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_Remark (Name) values ('之后')")));
    // The later insert is visible from a second connection that could also write, so no
    // transaction of the console's is left holding the file.
    QCOMPARE(remarksSeenElsewhere(), before + QStringList(QStringLiteral("之后")));
}

void DeveloperFrmTest::aClosedTransactionIsKept()
{
    if (AppFixture::OnServer())
        QSKIP("what another program instance sees is read from the file");
    // A text that opens and closes its own transaction runs as written: no box, and the result is
    // committed for other connections.
    run(QStringLiteral("BEGIN; delete from tb_Remark; insert into tb_Remark (Name) values ('甲'); COMMIT;"));
    QVERIFY(m_app->prompter.shown().isEmpty());
    QCOMPARE(remarksSeenElsewhere(), QStringList(QStringLiteral("甲")));

    // Several statements without their own transaction run as one unit.
    run(QStringLiteral("insert into tb_Remark (Name) values ('乙'); insert into tb_NoSuchTable values (1)"));
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    // The error box adds, after an empty line, the text saying the whole run was undone, and the
    // first insert is gone.
    QVERIFY(m_app->prompter.shownTexts().constLast().endsWith(QStringLiteral("\n\n") + DeveloperConsole::UndoneText()));
    QCOMPARE(remarksSeenElsewhere(), QStringList(QStringLiteral("甲")));
}

void DeveloperFrmTest::aSelectShowsItsRowsReadOnly()
{
    // Leading and trailing spaces and a final semicolon still count as a single plain query.
    run(QStringLiteral("  select Name, ID from tb_Paytype order by ID;  "));
    auto *sg = child<QTableWidget>("sg");
    // The grid takes its columns and headers from the select's own column names.
    QCOMPARE(sg->columnCount(), 2);
    QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    const QStringList paytypes = m_app->db.GetNameList(QStringLiteral("tb_Paytype"));
    QCOMPARE(sg->rowCount(), paytypes.size());
    QCOMPARE(sg->item(0, 0)->text(), paytypes.constFirst());
    // Result rows cannot be edited in the grid.
    QCOMPARE(sg->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A query's message has the time only, with no affected-row count.
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("执行结束 12:34:56"));
    // Clicking a result row does not replace the typed text.
    QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualItemRect(sg->item(0, 1)).center());
    QCOMPARE(child<QPlainTextEdit>("mmSQL")->toPlainText(),
             QStringLiteral("  select Name, ID from tb_Paytype order by ID;  "));

    // A select followed by a change is not a plain query: it runs as a whole.
    run(QStringLiteral("select 1; delete from tb_Paytype"));
    // The delete after the select took effect.
    QCOMPARE(m_app->db.GetNameList(QStringLiteral("tb_Paytype")), QStringList());

    // btnRefresh brings back the table list, whose first column header is "name".
    QTest::mouseClick(child<QPushButton>("btnRefresh"), Qt::LeftButton);
    QCOMPARE(sg->horizontalHeaderItem(0)->text(), QStringLiteral("name"));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

QTEST_MAIN(DeveloperFrmTest)
#include "DeveloperFrmTest.moc"
