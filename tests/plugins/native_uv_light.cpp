// A native light for the render tests: shining along +z, its colour is the
// (gu, gv) of the point it lights, which a native shader may read.
#include "shading/native_shader.h"
#include "shading/shadingpoint.h"

extern "C" {

const char *version = "VELK2.5.0g";
int svsize = VELK_SHADERVARS_SIZE;
int paraminfosize = VELK_PARAM_INFO_SIZE;
const char *shadertype = "light";
PARAM_INFO param_info[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
int paramsize = 0;
unsigned varsused = 0;

int initparams(ShaderVars *, char *) { return 1; }

int uvlight(ShaderVars *sv, char *)
{
    sv->Pl = sv->Ps - Point(0, 0, 1);
    sv->L = Point(0, 0, 1);
    sv->Cl = Color(sv->gu, sv->gv, 1);
    return 1;
}
}
