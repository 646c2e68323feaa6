#include "i18n/lang.h"
