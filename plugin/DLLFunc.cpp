/*
 * The exported GetController: makes a controller through the registered class reference, or
 * raises.
 */
#include "plugin/DLLFunc.h"

qv::TDLLBaseController* GetController()
{
    if (!qv::DLLControllerClass)
        throw qv::EDLLInternalError(
            "QVR DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return qv::DLLControllerClass();
}
