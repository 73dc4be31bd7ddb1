// One include, named by the build (LAYER_PROBE_HEADER), compiled with the
// include directories of the target the probe stands for.
#include LAYER_PROBE_HEADER

int layer_probe_compiled = 1;
