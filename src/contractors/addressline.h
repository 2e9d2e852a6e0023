#pragma once

#include <QString>

namespace tav::contractors {

struct AddressParts {
    QString street; // street and number, or village and number
    QString postCode;
    QString town;
};

// Splits an address written on one line, as the VAT register gives it
// ("UL. DŁUGA 5/3, 31-147 KRAKÓW"), at its postal code: what stands before it
// is the street line, what follows is the town. A village without streets
// may come as "KOWALE 12, 83-000 KOWALE" (kept so) or as "34-121 ŁĘKAWICA 123",
// whose street line becomes "ŁĘKAWICA 123". A line without a postal code is
// all street line. The register's spelling is kept.
AddressParts splitAddressLine(const QString& line);

} // namespace tav::contractors
