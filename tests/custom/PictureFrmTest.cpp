/*
 * Tests the logo and QR code picture windows, TfrmLogo and TfrmQRCode. Each takes a file name
 * queued on app.prompter, saves that file's bytes into tb_Setting, deletes them again, and reports
 * each step in its lblMsg label. The tests write small JPEG files into a temporary directory, call
 * btnSelectClick directly, and click btnSave or btnDelete by object name.
 */
#include "custom/PictureFrm.h"
#include "AppFixture.h"
#include "platform/widgets/WindowRegistry.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class PictureFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesSavesAndDeletesAPicture();
    void logoAndQRCodeAreIndependent();
    void missingFileAndNothingChosen();
    void chosenPictureSurvivesMinimising();

private:
    static QString WriteJpeg(const QTemporaryDir &dir, const char *name, QColor colour);
    static QLabel *Message(QWidget *window) { return window->findChild<QLabel *>(QStringLiteral("lblMsg")); }
    static void Click(QWidget *window, const char *name)
    {
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }
};

// Writes a 40 by 20 picture filled with one colour as a JPEG in dir and returns its path.
QString PictureFrmTest::WriteJpeg(const QTemporaryDir &dir, const char *name, QColor colour)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path, "JPEG");
    return path;
}

void PictureFrmTest::choosesSavesAndDeletesAPicture()
{
    AppFixture app;
    QTemporaryDir dir;
    const QString file = WriteJpeg(dir, "logo.jpg", Qt::blue);
    TfrmLogo window(app.context);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("设置 Logo"));
    QVERIFY(!window.hasPicture());

    // btnSelectClick takes its file name from this queue, so no dialog is shown.
    app.prompter.queueOpenFileName(file);
    window.btnSelectClick();
    QVERIFY(window.hasPicture());
    Click(&window, "btnSave");
    QVERIFY(Message(&window)->text().startsWith(QStringLiteral("提示: 保存成功 ")));
    Click(&window, "btnSave"); // twice in a row: success both times
    QVERIFY(Message(&window)->text().startsWith(QStringLiteral("提示: 保存成功 ")));
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QueryResult row;
    QVERIFY(app.db.GetQuery(row, QStringLiteral("select Logo from tb_Setting")));
    QCOMPARE(row.value(0, 0).toByteArray(), original.readAll()); // the file's own bytes

    Click(&window, "btnDelete");
    QCOMPARE(Message(&window)->text(), QStringLiteral("提示: 删除成功"));
    QVERIFY(!window.hasPicture());
    QVERIFY(app.db.GetQuery(row, QStringLiteral("select Logo from tb_Setting")));
    // Deleting sets the column to NULL rather than to an empty value.
    QVERIFY(row.value(0, 0).isNull());
    window.hide();
    window.show(); // the next opening finds nothing
    QVERIFY(!window.hasPicture());
}

void PictureFrmTest::chosenPictureSurvivesMinimising()
{
    AppFixture app;
    QTemporaryDir dir;
    QWidget owner;
    WindowRegistry windows(&owner);
    // The registry builds the window on the first Show through this factory, with owner as parent;
    // the static_cast relies on the factory returning a TfrmLogo.
    windows.Register(QStringLiteral("logo"), [&app](QWidget *o) { return new TfrmLogo(app.context, o); });
    auto *window = static_cast<TfrmLogo *>(windows.Show(QStringLiteral("logo")));
    app.prompter.queueOpenFileName(WriteJpeg(dir, "logo.jpg", Qt::blue));
    window->btnSelectClick();
    window->showMinimized();
    window->showNormal();
    // Showing the registered window again, after minimising and restoring, must not drop the
    // picture chosen but not yet saved.
    windows.Show(QStringLiteral("logo"));
    QVERIFY(window->hasPicture()); // chosen, not yet saved, and still there
    Click(window, "btnSave");
    QVERIFY(Message(window)->text().startsWith(QStringLiteral("提示: 保存成功 ")));
}

void PictureFrmTest::logoAndQRCodeAreIndependent()
{
    AppFixture app;
    QTemporaryDir dir;
    TfrmLogo logo(app.context);
    TfrmQRCode qr(app.context);
    logo.show();
    qr.show();
    app.prompter.queueOpenFileName(WriteJpeg(dir, "a.jpg", Qt::red));
    logo.btnSelectClick();
    Click(&logo, "btnSave");
    app.prompter.queueOpenFileName(WriteJpeg(dir, "b.jpg", Qt::green));
    qr.btnSelectClick();
    Click(&qr, "btnSave");
    Click(&logo, "btnDelete");
    // Each case yields 1 when its column is NULL, so 1|0 means the logo was deleted while the QR
    // code saved before it remains.
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select case when Logo is null then 1 else 0 end || '|' || "
                                                  "case when QRCode is null then 1 else 0 end from tb_Setting")),
             QStringList(QStringLiteral("1|0")));
}

void PictureFrmTest::missingFileAndNothingChosen()
{
    AppFixture app;
    TfrmQRCode window(app.context);
    window.show();
    // With nothing chosen, save reports 请选择图片 instead of writing.
    Click(&window, "btnSave");
    QCOMPARE(Message(&window)->text(), QStringLiteral("提示: 请选择图片"));
    app.prompter.queueOpenFileName(QStringLiteral("/nonexistent/qr.jpg"));
    // A path that does not exist is rejected at selection, so no picture is held.
    window.btnSelectClick();
    QCOMPARE(Message(&window)->text(), QStringLiteral("提示: 图片不存在"));
    QVERIFY(!window.hasPicture());
}

QTEST_MAIN(PictureFrmTest)
#include "PictureFrmTest.moc"
