// Resistance of a physical design: current flow through the element, and the
// series/parallel bounds beside it.
//
// Current flow. div(sigma grad V) = 0 over the element (W x Hs, thickness t),
// sigma = rho^-1 constant per cell. The two track ends are contacts: the nodes
// of column 0 at V = 1 V, those of column cols - 1 at 0 V; rows 0 and
// rows - 1 insulate (the natural condition, nothing imposed). Discretisation:
// bilinear finite elements on the cells between the nodes; the element matrix
// of a cell hx x hy with the tensor [[sxx, sxy], [sxy, syy]] is
//     t sxx hy / (6 hx) Px + t syy hx / (6 hy) Py + t sxy / 2 Pc
// (Px, Py, Pc the exact integrals of the bilinear shape functions, corners in
// the order (i, j), (i, j+1), (i+1, j+1), (i+1, j)), so the matrix is
// symmetric positive definite whenever every cell's tensor is. Unknowns are
// the potentials of columns 1 to cols - 2; each one's row of the matrix is a
// nine-point stencil gathered from its four cells.
//
// Cells that do not conduct. A cell whose tensor is zero (xx = xy = yy = 0)
// is outside the conductor: a mask, the cells outside a magnet's shape, say.
// A node none of whose cells conducts leaves the system, contact nodes too;
// so do the nodes of conducting islands that touch neither contact (no
// current flows there: their potential is reported as 0). When no conducting
// path joins the two contacts the solve says so (CurrentFlow::connected) and
// gives no resistance. Every other cell's tensor must be symmetric positive
// definite.
//
// Contacts along y. With ContactSides::kYEnds the contacts are rows 0 (1 V)
// and rows - 1 (0 V) and columns 0 and cols - 1 insulate: the same solve on
// the transposed mesh (x and y, and sxx and syy, exchanged).
//
// Solver: preconditioned conjugate gradients, the preconditioner the exact
// inverse of the same discretisation with a constant diagonal tensor (the
// conducting cells' mean sxx and syy): on a tensor grid that matrix is t (sxx
// Kx (x) My + syy Mx (x) Ky), which the type-I sine transform along x (fixed
// contacts) and the type-I cosine transform along y (insulating edges)
// diagonalise exactly (FFTW's RODFT00 and REDFT00); where the cells along x
// are a count FFTW transforms slowly (a large prime factor), the transform
// runs over a fast length past the 0 V contact, a correction on the
// contact's column keeping the inverse exact, so the cost follows the node
// count, not the factors of the cell counts. With the film's small
// anisotropy the preconditioned matrix is within a few percent of the
// identity and the solver needs a handful of iterations; shorting stripes (a
// conductivity K times the film's) and masks cost more. Each solve starts
// from the previous potential (warm start along a curve) and stops at a
// residual of kCurrentTolerance times the right-hand side: tight enough that
// a curve's resistances match single solves to 1e-12.
//
// R in ohms is 1 V over the current through the V = 1 contact, the sum of the
// finite-element reactions there. The current out of the other contact is the
// same up to the residual (the matrix's rows sum to zero): the conservation
// check. The current density per cell is J = -sigma grad V at the cell's
// centre, in A/m^2, scaled to a sense current of 1 mA.
//
// Bounds (generalising the exact model's estimate to physical cells): with
// each cell's rho_xx, a cell conducting along x only,
//     R_sp = 1 / sum_rows (1 / sum_j rho_xx hx / (hy t))   no current across
//            rows: an upper bound
//     R_ps = sum_columns 1 / (sum_i hy t / (rho_xx hx))      equipotential
//            columns: a lower bound
// and the estimate is their mean.
//
// Cell properties of a design: the angle-dependent tensor rho = rho_perp I +
// d_rho u u^T, u one direction per cell: that of the mean of its four
// corners' m = (cos theta, sin theta), normalised (CellDirections), turned
// by -current_angle. A field file of the physical model holds that u per
// cell, so its cells conduct as the design's do. (The exact model's unit
// cells take the mean of the corners' m m^T instead, m m^T = 1/2 (I +
// [[cos 2psi, sin 2psi], [sin 2psi, -cos 2psi]]), psi = theta -
// current_angle; CellModel::Corners.)
// A cell a fraction f of whose area lies under a shorting stripe (the exact
// area) conducts as the laminate of film and stripe (K / rho_perp I) in
// layers along the stripe's edge: with n across the edge and t along it,
//     s_nn = 1 / <1 / s_nn>,  s_nt = <s_nt / s_nn> s_nn,
//     s_tt = <s_tt - s_nt^2 / s_nn> + <s_nt / s_nn>^2 s_nn,
// <.> the mean by area (J_n and E_t the same in both layers): the exact
// tensor of a cell whose edge runs straight through it. Cells whose edge runs
// along neither of the mesh's lines are split along a diagonal into two
// linear triangles, each with the laminate or the immersed tensor of its own
// share (CutTriangle), which keeps their error within a few tenths of a
// percent at the default cell where the whole cell's laminate is first order
// with errors of a percent. rho_xx for the bounds is the inverse of (1 - f) / rho_xx,film + f K /
// rho_perp, rho_xx,film the mean of the corners' rho_xx.
//
// Layout: cells row-major, (rows - 1) x (cols - 1), cell (i, j) between node
// rows i and i + 1 and node columns j and j + 1 (physical_model.h).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "conduction/mesh.h"

namespace velmorin {

// The solver stops at this residual, relative to the right-hand side, or
// (not converged) after this many iterations: the film takes a handful,
// stripes of K = 1000 under a hundred.
inline constexpr double kCurrentTolerance = 1e-14;
inline constexpr int kMaxCurrentIterations = 5000;

// A cell's conductivity tensor, S/m.
struct CellConductivity {
    double xx = 0;
    double xy = 0;
    double yy = 0;
};

// A cell whose element is two linear triangles, split along a diagonal, each
// with a tensor of its own: rising, the diagonal from node (i, j) to (i+1,
// j+1), `first` the triangle below it ((i, j), (i, j+1), (i+1, j+1)) and
// `second` the one above; falling, from (i, j+1) to (i+1, j), `first` the
// lower-left triangle and `second` the upper-right one. Its entry among the
// cells' tensors is then only read by the bounds and by nothing else.
struct SplitCell {
    std::size_t cell = 0;  // index, as the cells' tensors
    bool rising = true;
    CellConductivity first;
    CellConductivity second;
};

// What turns a design's angles into cell properties on one mesh.
struct CellModel {
    // How a cell's film tensor follows from its corners' angles: by the
    // direction of their mean m (CellDirections), or by the mean of their m
    // m^T.
    enum class Corners { kMeanDirection, kMeanTensor };

    Mesh mesh;
    Corners corners = Corners::kMeanDirection;
    double rho_perp = 0;             // Ohm m
    double d_rho = 0;                // Ohm m
    double current_angle = 0;        // rad
    double stripe_conductivity = 0;  // S/m, K / rho_perp
    double stripe_angle = 0;         // rad: the stripes' edges, from x towards +y
    std::vector<double> coverage;    // per cell, 0 .. 1; empty without stripes
    // The cells a stripe's edge cuts, split along a diagonal (the one nearer
    // the edges' direction): each triangle's fraction under the stripe, by
    // area and across the edge (of the triangle's extent across it), and,
    // where one edge alone crosses the triangle, that edge's place in it
    // (Crossing, below).
    struct Crossing {
        bool one_edge = false;       // one stripe edge crosses the triangle
        bool stripe_beyond = false;  // the stripe lies on the side n u > e
        double beyond = 0;           // the fraction of the area on that side
        // The gradient of the linear function through the corners' distances
        // n.p - e beyond the edge (0 at the corners before it), m / m, and
        // that through their distances e - n.p before it (0 beyond).
        double qx = 0;
        double qy = 0;
        double before_qx = 0;
        double before_qy = 0;
    };
    struct Split {
        std::size_t cell = 0;
        bool rising = true;
        double first = 0;
        double second = 0;
        double first_across = 0;
        double second_across = 0;
        Crossing first_crossing;
        Crossing second_crossing;
    };
    std::vector<Split> split;
};

// Per cell, from the angles of the mesh's nodes; with `split` (model.split's
// size) the triangles' tensors of the split cells too.
void CellConductivities(const CellModel& model, std::span<const double> theta,
                        std::span<CellConductivity> out, std::span<SplitCell> split = {});
void CellResistivitiesXX(const CellModel& model, std::span<const double> theta,
                         std::span<double> out);

// A cell of film tensor `film` a fraction f of which lies under a stripe
// (model.coverage[cell]): the laminate of the two, film and stripe in layers
// along the stripes' edges (the current across them in series, along them
// in parallel); `film` itself where f = 0. Laminate takes the fraction.
CellConductivity WithStripes(const CellModel& model, std::size_t cell, CellConductivity film);
CellConductivity Laminate(const CellModel& model, double f, CellConductivity film);
// The same with the fractions across the edge (for the series part) and by
// area (for the parallel part) apart: the laminate of a linear triangle, whose
// gradient is one, is exact with the fraction of its extent across the edge
// in series and that of its area in parallel.
CellConductivity Laminate(const CellModel& model, double across, double along,
                          CellConductivity film);

// The tensor of a linear triangle of a split cell with film tensor `film`
// (the triangle's fraction `along` by area and `across` by extent under the
// stripe, and `crossing`): where one edge crosses it, the tensor whose
// element on the corners' values has the energy of the function that is
// linear on each side of the edge, continuous across it, with the normal
// current the same on both sides and the corners' values (the immersed
// element of an interface: its gradient jumps by beta n, n across the edge,
// beta = n.(S_before - S_beyond) g_before / (n.S_beyond n), and its corners'
// values take that jump times their distance beyond the edge):
//     g = M g_before,  M = I + q a^T,  a = (S_before - S_beyond) n / (n.S_beyond n)
//     S = M^-T ((1 - f) S_before + f N^T S_beyond N) M^-1,  N = I + n a^T,
// f the area beyond the edge, q its corners' distances' gradient. The side
// that conducts more across the edge is taken as the one beyond (n turned
// round where that is the side before), so that a never holds the ratio of
// a good conductor to a poor one. Where more edges cross the triangle, or M
// is near singular, or the tensor comes out not positive definite, the
// laminate of `across` and `along`.
CellConductivity CutTriangle(const CellModel& model, double across, double along,
                             const CellModel::Crossing& crossing, CellConductivity film);

// The tensor of a cell from the corners' mean cos 2psi and sin 2psi, and
// rho_xx likewise (no stripes).
CellConductivity FilmConductivity(const CellModel& model, double mean_cos2, double mean_sin2);
double FilmResistivityXX(const CellModel& model, double mean_cos2);

// The tensor of a cell of film whose magnetization points along the unit
// vector (ux, uy), already turned by -current_angle: rho = rho_perp I +
// d_rho u u^T inverted (no stripes).
CellConductivity DirectionConductivity(const CellModel& model, double ux, double uy);

// The direction of a cell's magnetization from its corners' m = (cos theta,
// sin theta): their mean (m00 + m01) + (m10 + m11), over 4, divided by its
// length; where that mean is 0 (opposite corners cancelling exactly) the
// direction of corner (i, j). Per cell (mesh layout, cells), (ux, uy) into
// `out` (2 * mesh.Cells() values), the field file's m and what the physical
// model's current flow conducts by.
void CellDirections(const Mesh& mesh, std::span<const double> theta, std::span<double> out);

struct ResistanceBounds {
    double upper_ohm = 0;  // series-parallel
    double lower_ohm = 0;  // parallel-series
    double EstimateOhm() const { return 0.5 * (upper_ohm + lower_ohm); }
};

// The bounds for each cell's rho_xx (Ohm m, positive).
ResistanceBounds BoundsOf(const Mesh& mesh, double thickness, std::span<const double> rho_xx);

// The same bounds from every node's cos 2psi, without forming the cells: the
// same bits as CellResistivitiesXX and BoundsOf. `column` is scratch space.
ResistanceBounds BoundsFromCos2(const CellModel& model, double thickness,
                                std::span<const double> cos2, std::vector<double>& column);

// Where the two contacts are: the two ends along x (columns 0 at 1 V and
// cols - 1 at 0 V) or along y (rows 0 at 1 V and rows - 1 at 0 V).
enum class ContactSides { kXEnds, kYEnds };

struct CurrentFlow {
    double resistance_ohm = 0;  // 1 V / current_in_a
    double current_in_a = 0;    // through the contact at 1 V, at 1 V
    double current_out_a = 0;   // through the contact at 0 V
    int iterations = 0;         // updates of the potential
    double relative_residual = 0;
    bool converged = false;  // residual at most kCurrentTolerance
    // False when no conducting path joins the two contacts: then nothing was
    // solved, resistance_ohm and the currents are 0 and converged is false.
    bool connected = true;
};

// What a caller says of a flow that is not connected.
inline constexpr std::string_view kDisconnectedText = "no conducting path joins the two contacts";

// The mesh of cells_x x cells_y cells of dx x dy (m): the nodes at their
// corners, as Mesh counts them.
Mesh MeshOfCells(int cells_x, int cells_y, double dx, double dy);

// Current flow on one mesh, solve after solve; each solve starts from the
// previous one's potential.
class CurrentFlowSolver {
  public:
    // Needs at least 3 x 3 nodes and t > 0. Each solve runs on `threads`
    // threads (the caller's among them) with the same result for any number.
    // Throws std::bad_alloc, and std::system_error when a thread cannot be
    // started.
    CurrentFlowSolver(const Mesh& mesh, double thickness,
                      ContactSides contacts = ContactSides::kXEnds, int threads = 1);
    ~CurrentFlowSolver();
    CurrentFlowSolver(const CurrentFlowSolver&) = delete;
    CurrentFlowSolver& operator=(const CurrentFlowSolver&) = delete;

    // Solves with every cell's tensor (symmetric positive definite, or zero
    // where the cell does not conduct). When `density` is not empty (2 *
    // cells values) it receives (Jx, Jy) per cell at 1 mA (zero everywhere
    // when the flow is not connected).
    // Cells in `split` take their triangles' tensors instead.
    CurrentFlow Solve(std::span<const CellConductivity> sigma, std::span<double> density = {},
                      std::span<const SplitCell> split = {});

    // Forget the previous potential: the next solve starts from V linear
    // between the contacts.
    void Reset();

    // For a curve: prepares the preconditioner for cells like `reference`
    // (the multigrid where the cells vary strongly) and keeps it through
    // resets for every solve whose cells conduct where the reference's do.
    // Share makes this solver use `prepared`'s (read only, by solvers on other
    // threads at once). Results then follow from the reference, the same for
    // any solver that shares it.
    void Prepare(std::span<const CellConductivity> reference,
                 std::span<const SplitCell> split = {});
    void Share(const CurrentFlowSolver& prepared);

    // The next solve starts from the last potential extrapolated: V + ratio
    // (V - V_before), V_before the potential of the solve before the last (a
    // curve passes (H_next - H_last) / (H_last - H_before)); nothing until
    // two solves since the reset are there.
    void Predict(double ratio);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One solve on its own (a solver made for it). Throws std::bad_alloc.
CurrentFlow SolveCurrentFlow(const Mesh& mesh, double thickness,
                             std::span<const CellConductivity> sigma,
                             ContactSides contacts = ContactSides::kXEnds,
                             std::span<double> density = {});

}  // namespace velmorin
