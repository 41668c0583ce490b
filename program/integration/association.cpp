#include "integration/association.h"

namespace dravik::integration {

void asociaciaExecute(TForm1&) {}

}  // namespace dravik::integration
