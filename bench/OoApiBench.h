#pragma once
// The plain Firebird OO API attachment the benchmarks measure against:
// the floor for any layer of ours (WIN1252, SYSDBA, nothing else).
#include <firebird/Interface.h>

#include <string>

namespace bench {

inline Firebird::IAttachment* attachPlain(Firebird::IMaster* master, Firebird::ThrowStatusWrapper& st,
                                          const std::string& path)
{
    using namespace Firebird;
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    IProvider* prov = master->getDispatcher();
    IAttachment* att = prov->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    prov->release(); // the attachment keeps what it needs
    return att;
}

} // namespace bench
