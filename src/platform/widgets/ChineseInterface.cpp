#include "platform/widgets/ChineseInterface.h"

#include "platform/widgets/BaseFrm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ChineseInterface {

bool Install(QApplication &application)
{
    QLocale chinese(QLocale::Chinese, QLocale::China);
    chinese.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(chinese);

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" includes qtbase (file and print dialogs, context menus, calendars); a system that ships
    // only qtbase's catalogue still gets it.
    for (const QString &catalogue : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        auto *translator = new QTranslator(&application);
        if (translator->load(chinese, catalogue, QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

QFont ApplicationFont()
{
    return TfrmBase::BaseFont();
}

} // namespace ChineseInterface
