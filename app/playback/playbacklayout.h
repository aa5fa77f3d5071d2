// The rows the playback windows lay out: no spacing and no margins, each gap
// set where it stands.
#pragma once

class QHBoxLayout;

QHBoxLayout *tightRow();
