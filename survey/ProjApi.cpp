// SPDX-License-Identifier: MIT
#include "ProjApi.h"

#include "SurveyError.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace survey {
namespace {

struct Loaded {
    ProjApi api;
    std::string problem;
};

Loaded load() {
    Loaded l;
    // Kept for the process's life: its functions are used until the end.
    void* library = dlopen(QUORVEL_PROJ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        l.problem = std::string("cannot load PROJ (" QUORVEL_PROJ_SONAME "): ") + (why ? why : "no reason given") +
                    "; install the package that holds it";
        return l;
    }
    const auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function && l.problem.empty())
            l.problem = std::string("PROJ (" QUORVEL_PROJ_SONAME ") has no ") + name;
    };
    ProjApi& a = l.api;
    resolve(a.geodInit, "geod_init");
    resolve(a.geodInverse, "geod_inverse");
    resolve(a.as_wkt, "proj_as_wkt");
    resolve(a.clone, "proj_clone");
    resolve(a.context_create, "proj_context_create");
    resolve(a.context_destroy, "proj_context_destroy");
    resolve(a.context_errno, "proj_context_errno");
    resolve(a.context_errno_string, "proj_context_errno_string");
    resolve(a.coordoperation_has_ballpark_transformation, "proj_coordoperation_has_ballpark_transformation");
    resolve(a.create, "proj_create");
    resolve(a.create_crs_to_crs_from_pj, "proj_create_crs_to_crs_from_pj");
    resolve(a.crs_get_coordinate_system, "proj_crs_get_coordinate_system");
    resolve(a.crs_get_geodetic_crs, "proj_crs_get_geodetic_crs");
    resolve(a.crs_get_sub_crs, "proj_crs_get_sub_crs");
    resolve(a.crs_promote_to_3D, "proj_crs_promote_to_3D");
    resolve(a.cs_get_axis_count, "proj_cs_get_axis_count");
    resolve(a.cs_get_axis_info, "proj_cs_get_axis_info");
    resolve(a.destroy, "proj_destroy");
    resolve(a.ellipsoid_get_parameters, "proj_ellipsoid_get_parameters");
    resolve(a.get_ellipsoid, "proj_get_ellipsoid");
    resolve(a.get_name, "proj_get_name");
    resolve(a.get_type, "proj_get_type");
    resolve(a.is_crs, "proj_is_crs");
    resolve(a.log_level, "proj_log_level");
    resolve(a.normalize_for_visualization, "proj_normalize_for_visualization");
    resolve(a.trans, "proj_trans");
    return l;
}

} // namespace

const ProjApi& projApi(const char* needsIt) {
    static const Loaded loaded = load();
    if (!loaded.problem.empty())
        throw SurveyError(loaded.problem + " (" + needsIt + " needs it)");
    return loaded.api;
}

} // namespace survey
