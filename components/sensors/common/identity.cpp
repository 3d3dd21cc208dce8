/*
 * Turns the raw fields of a descriptor's channel and device records into the texts a component
 * shows, converting the name from the 8-bit code page.
 */
#include "components/sensors/common/identity.h"

#include "components/sensors/common/client.h"
#include "platform/text/cp1251.h"

namespace orv::sensors {

void ModuleIdentity::Take(const ModuleDescriptorSet& set) {
    if (const RecordItem* r = set.Find(kRecordChannel)) name = orv::ansi::FromAnsi(r->text(24, 32));
    if (const RecordItem* r = set.Find(kRecordDevice)) {
        serial = SerialText(r->u64(12));
        software = DateText(r->u32(20));
        hardware = DateText(r->u32(24));
        node = r->i32(28);
        nodeText = std::to_string(node);
    }
}

}  // namespace orv::sensors
