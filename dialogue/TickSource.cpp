/*
 * Serves GetTickCount through one shared, stateless clock object.
 */
#include "dialogue/TickSource.h"

#include "platform/Clock.h"

namespace {

class CSystemTicks : public CTickSource {
public:
    DWORD Now() override { return GetTickCount(); }
};

}  // namespace

CTickSource& CTickSource::System() {
    // Built on first call, even during static initialisation.
    static CSystemTicks ticks;
    return ticks;
}
