// The rows the playback windows lay out: no spacing and no margins, each gap
// set where it stands; and their labels' skin look.
#pragma once

class QColor;
class QFont;
class QHBoxLayout;
class QLabel;

QHBoxLayout *tightRow();
// The label's font where one is given, its text colour where valid.
void dressLabel(QLabel *label, const QFont *font, const QColor &color);
