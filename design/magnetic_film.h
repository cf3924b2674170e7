// A micromagnetic film as every front end gives it: its geometry, its
// material and the uniform fields on it (the engine's film, magnetics/film.h),
// with the same names, units and refusals on the command line (velmorin-cli
// relax, evolve, loop) and in Python (velmorin.relax, evolve, loop), and for
// designs that take a film of the engine.
//
// Geometry: the physical model's element (sensor_design.h), track-width x
// stripe-height (µm, or with um, µm or nm) and thickness (nm), one layer of
// cells; the cells either by their size in the plane, cell (µm), the counts
// then the nearest whole numbers of cells along each side (at least one) and
// the cells stretched a little to cover the element exactly; or by their
// counts, cells "NX,NY". The film is the rectangle 0 <= x <= track width (x
// along the track), 0 <= y <= stripe height (y from the air-bearing edge),
// 0 <= z <= thickness.
//
// Material, read in the unit the option names or with a unit suffix:
//   ms          saturation magnetization, kA/m (A/m, kA/m), above 0
//   exchange    exchange stiffness A, pJ/m (J/m, pJ/m), 0 or above
//   anisotropy  uniaxial Ku1, J/m3 (J/m3, J/m^3, J/m³, kJ/m3), any sign
//   easy-axis   an angle in the plane from the track, deg (deg, rad), or a
//               direction "X,Y,Z" (not all 0)
//   damping     Gilbert's alpha, 0 or above
// Fields, as vectors "X,Y,Z" or as a magnitude at an angle in the plane from
// the track, "H@ANGLE" (the angle in deg, or with deg or rad), in kA/m or
// with a unit: A/m, kA/m, Oe, mT or T (the last three are mu0 H):
//   field        the applied field, a loop's field beside it
//   bias-field   a uniform bias field, that stays
// A single magnitude has no direction and is refused. A loop's fields are
// magnitudes along a direction (FieldMagnitudeFromText, DirectionFromText). Times
// are in ns or with s, ms, us, µs, ns, ps or fs.
//
// Numbers are decimal numbers (support/number_text.h); spaces are allowed
// before a unit and around the commas and the @. Values are kept in SI units
// (the geometry in its options' units, as the physical model keeps them).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "magnetics/film.h"
#include "magnetics/vector_field.h"
#include "support/checked.h"

namespace velmorin {

enum class MagneticKey {
    kTrackWidth,
    kStripeHeight,
    kThickness,
    kCell,
    kCells,
    kMs,
    kExchange,
    kAnisotropy,
    kEasyAxis,
    kDamping,
    kField,
    kBiasField,
};

struct MagneticParameterForm {
    MagneticKey key;
    std::string_view name;         // "ms": option --ms, Python's keyword ms
    std::string_view placeholder;  // "MS", for usage lines
    std::string_view valid_form;   // "a magnetization above 0, in kA/m (or with A/m or kA/m)"
    std::string_view meaning;      // one line for --help
};

// Every parameter, geometry first, in the order above.
std::span<const MagneticParameterForm> MagneticParameterForms();
const MagneticParameterForm& MagneticParameterOf(MagneticKey key);
// The form named `name`, or nullptr.
const MagneticParameterForm* FindMagneticParameter(std::string_view name);

struct MagneticInputs {
    double track_width_um = 4;
    double stripe_height_um = 2;
    double thickness_nm = 20;
    double cell_um = 0.05;
    std::optional<std::array<int, 2>> cells;  // given: the counts, and not the cell's size
    magnetics::Material material;             // SI units
    magnetics::Vec3 field;                    // A/m
    magnetics::Vec3 bias_field;               // A/m

    bool operator==(const MagneticInputs&) const = default;
};

// Reads `text` as the parameter's value into `inputs` and returns "", or
// leaves them as they were and returns why not, to follow the text in a
// sentence ("is not a magnetization above 0, in kA/m (or with A/m or
// kA/m)"). A cell's size given after the counts replaces them, and counts
// after a size replace it.
[[nodiscard]] std::string SetMagneticParameter(MagneticInputs& inputs, MagneticKey key,
                                               std::string_view text);

// The text of a parameter's value, in its option's unit, in the shortest
// text that reads back ("800 kA/m", "13 pJ/m", "0,0,0 kA/m"); the cell's is
// "" when the counts were given, the counts' "" when they were not.
std::string MagneticText(const MagneticInputs& inputs, MagneticKey key);

// The film of the inputs (every cell magnetic, of Ms, none fixed), or why it
// cannot be made, in one line naming the options through `named` ("--cell"
// on the command line): a cell larger than a side, more cells than the
// engine takes (magnetics/film.h's limits), or a film whose runs need more
// than the memory budget (support/resource_pool.h).
Checked<magnetics::Film> MagneticFilmOf(const MagneticInputs& inputs,
                                        const std::function<std::string(std::string_view)>& named);

// The memory a run on the film needs, its field and the solver's states
// (the integrator's, the largest) with `threads` threads, in bytes.
std::size_t MagneticRunBytes(const magnetics::Mesh& mesh, int threads);

// The exchange length sqrt(2 A / (mu0 Ms^2)), metres: cells much larger
// than it cannot resolve the magnetization's turns.
double ExchangeLength(const magnetics::Material& material);

// A field vector (A/m) of the forms above, or why not.
Checked<magnetics::Vec3> FieldVectorFromText(std::string_view text);
// A field's magnitude along a direction (A/m), of either sign: a number in
// kA/m or with a field's unit.
Checked<double> FieldMagnitudeFromText(std::string_view text);
// A direction: an angle in the plane from the track (deg, or with deg or
// rad) or a vector "X,Y,Z" (not all 0); the unit vector.
Checked<magnetics::Vec3> DirectionFromText(std::string_view text);
// A time above 0 (s), in ns or with s, ms, us, µs, ns, ps or fs.
Checked<double> TimeFromText(std::string_view text);

// A field's text: "X,Y,Z kA/m" in shortest texts.
std::string FieldVectorText(magnetics::Vec3 field);

}  // namespace velmorin
