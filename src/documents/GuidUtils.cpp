/*
 * Makes random hexadecimal codes from version 4 UUIDs; the short code keeps alternate digits and
 * skips the fixed version digit.
 */
#include "documents/GuidUtils.h"

#include <QUuid>

namespace orvo {

QString TGUIDUtils::GetNewGUID()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString TGUIDUtils::GetAuthenticityCode()
{
    const QString guid = GetNewGUID();
    QString code;
    for (qsizetype i = 1; i < guid.size(); i += 2)
        code += guid[i];
    return code;
}

} // namespace orvo
