#pragma once

class QDateTimeEdit;

// A date or time picker is one Tab stop: Tab and Shift+Tab leave it for the next or previous control
// instead of walking through its year, month, day (or hour, minute, second). Its parts are reached
// by typing (a full part moves on to the next) or with the arrow keys inside it.
void KeepOneTabStop(QDateTimeEdit *picker);
