// Placeholder until the FAT file system lands: image drives are refused.
#include "platform/image_drive.h"

std::unique_ptr<Drive> open_image_drive(const std::string&, const std::string&, std::string* reason)
{
    *reason = "image drives are not supported yet";
    return nullptr;
}
