#pragma once
#include <QString>

namespace orvo {

struct TGUIDUtils {
    // A new random GUID as 32 upper-case hexadecimal digits.
    static QString GetNewGUID();
    // 16 upper-case hexadecimal digits: the even positions of a new GUID.
    static QString GetAuthenticityCode();
};

} // namespace orvo
