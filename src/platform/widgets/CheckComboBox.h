#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

// A drop-down whose entries each carry a check box. The box shows the ticked entries' short
// descriptions joined by "、" (cut with "…" where they do not fit, whole in its tooltip), or "请选择"
// when none is ticked. Clicking an entry (or Space on it) ticks or unticks it and keeps the list open,
// so several can be chosen in one go; the open list starts with the keyboard on its first entry. Only a click that
// both starts and ends on an entry counts: the list may open under the pointer, and the release of
// the click (or long press) that opened it must not change a tick.
class CheckComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CheckComboBox(QWidget *parent = nullptr);

    void clearItems();
    void addCheckItem(const QString &description, const QString &shortDescription);
    int checkItemCount() const;
    QString description(int index) const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);

    // The text the box shows: ticked short descriptions joined by "、"; empty when none is ticked.
    QString checkedText() const;
    QStringList checkedDescriptions() const;

    void showPopup() override;

    static QString placeholderText() { return QStringLiteral("请选择"); }

Q_SIGNALS:
    void checkedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle(int index);

    QStandardItemModel *m_model;
    int m_pressedRow = -1; // the entry a press in the open list started on
};
