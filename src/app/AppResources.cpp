/*
 * Registers the resource bundle named "resources", compiled into the program, with Qt's resource
 * system.
 */
#include "app/AppResources.h"

#include <QtCore/qglobal.h>

void LoadAppResources()
{
    Q_INIT_RESOURCE(resources);
}
