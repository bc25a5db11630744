#include "Security.h"

#include <sddl.h>

namespace framework {

SecurityAttributes::SecurityAttributes(const char* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (sddl && ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &made, nullptr))
        descriptor_.Reset(made);
    attributes_ = {sizeof attributes_, descriptor_.Get(), FALSE};
}

}  // namespace framework
