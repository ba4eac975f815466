#pragma once

#include <QString>

// The outcomes the maintenance windows write into their red tip label, and their questions.
namespace RefDataText {

inline const QString TipInitial = QStringLiteral("提示");
// "提示: " followed by the outcome.
inline QString Tip(const QString &outcome)
{
    return QStringLiteral("提示: ") + outcome;
}

inline const QString Added = QStringLiteral("增加成功");
inline const QString AddFailed = QStringLiteral("增加失败");
inline const QString Edited = QStringLiteral("修改成功");
inline const QString EditFailed = QStringLiteral("修改失败");
inline const QString Deleted = QStringLiteral("删除成功");
inline const QString DeleteFailed = QStringLiteral("删除失败");
inline const QString AllDeleted = QStringLiteral("全部删除成功");
inline const QString DeleteAllFailed = QStringLiteral("全部删除失败");
inline const QString PleaseFill = QStringLiteral("请填写");

// Routes and guests ask these; the name lists ask their own (see NameList).
inline const QString ConfirmDelete = QStringLiteral("删除后不能恢复，确定删除吗？");
inline const QString ConfirmDeleteAll = QStringLiteral("删除后不能恢复，确定全部删除吗？");

} // namespace RefDataText
