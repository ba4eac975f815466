#pragma once

class QLabel;
class QWidget;

// A window's red message line ("提示: 增加成功", "请填写名称") speaks of the last thing done. It goes
// back to the text it rests at as soon as the user changes a field or acts again (a key that types
// or acts, a click, a drop, text from an input method, anywhere in `scope`), so it never contradicts
// what the window shows; an action that has something to say writes its own message afterwards.
// Moving between controls (Tab, Shift+Tab) and modifier keys alone leave it.
void ClearOnUserInput(QLabel *line, QWidget *scope);
