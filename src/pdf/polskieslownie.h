#pragma once

#include "money.h"

#include <QString>

namespace tav {

// The amount in Polish words with złoty and grosze, as printed after
// "Do zapłaty słownie: ". The whole złoty are truncated, the hundredths are
// rounded half to even from the raw fraction and never carried into the złoty
// (0.996 gives "zero złotych i sto groszy"). A negative amount is prefixed
// with "minus" unless it reads as zero. Throws std::out_of_range for NaN and
// for amounts whose złoty do not fit into a signed 64-bit number.
QString Slownie(double kwota);
// The same for an amount in grosze, exactly.
QString Slownie(Money kwota);

} // namespace tav
