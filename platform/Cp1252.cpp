#include "platform/Cp1252.h"

namespace corvelin::cp1252 {

int WideToByte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return unit;
    }
    for (int i = 0; i < 32; ++i) {
        if (HIGH_CONTROLS[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

}  // namespace corvelin::cp1252
