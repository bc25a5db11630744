#include "Security.h"

#include <sddl.h>

#include "Text.h"

namespace framework {

SecurityAttributes::SecurityAttributes(const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(sddl).c_str(), SDDL_REVISION_1, &made,
                                                                     nullptr))
        descriptor_.Reset(made);
    attributes_ = {sizeof attributes_, descriptor_.Get(), FALSE};
}

}  // namespace framework
