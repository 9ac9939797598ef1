// The serial receiver families, one per reader that GpsType can select. The order is that of the
// ReceiverReader enum; the device-library readers have no serial family.
#include "ReceiverInput.h"

#include <array>

extern const TReceiverFamily kTrimbleTextFamily, kTrimbleGsofFamily, kGenericFamily, kLeicaFamily,
    kAshtechGgaFamily, kAshtechPashrFamily, kSokkiaUtmFamily, kSokkiaGgaFamily, kDataGridFamily, kNavComFamily,
    kSirfFamily;

namespace {
const std::array<const TReceiverFamily*, 11> kFamilies = {
    &kTrimbleTextFamily, &kTrimbleGsofFamily, &kGenericFamily,   &kLeicaFamily,
    &kAshtechGgaFamily,  &kAshtechPashrFamily, &kSokkiaUtmFamily, &kSokkiaGgaFamily,
    &kDataGridFamily,    &kNavComFamily,       &kSirfFamily,
};
}  // namespace

std::span<const TReceiverFamily* const> ReceiverFamilies() { return kFamilies; }

const TReceiverFamily* FamilyForReader(ReceiverReader reader) {
    for (const TReceiverFamily* f : kFamilies)
        if (f->reader == reader) return f;
    return nullptr;
}
