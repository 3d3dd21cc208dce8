// The calculation of one seismic event, run on the earthquake detector's
// calculation worker (calc_thread.h) with a snapshot of its settings and the
// event record:
//
//   1. the record's background noise is removed with the wavelet-packet
//      transform (thresholds from the part before the trigger);
//   2. the P onset is the first sample left after that; from it on, the
//      smallest eigenvalue of the three-component covariance in a sliding
//      window (the polarisation measure E) and its running mean A are
//      computed; the end of the P phase and the start of the S search are
//      found on A with zig-zag searches (a turn counts only when the next Z
//      steps confirm it);
//   3. the direction of the P motion gives the azimuth; a second denoising
//      with the P phase taken as the noise leaves what differs from it, and
//      the S onset is where that begins;
//   4. the raw record (read from the data server on the page thread when the
//      event ended, carried in the snapshot) is turned into displacement; the
//      largest displacement in the P and in the S window give the magnitude,
//      the onsets the distance, the azimuth the bearing;
//   5. with NeedDTU the record files ("0_SignalBefore.dtu" … "9_SignalForArray.dtu")
//      and the parameter file "8_Param.txt" are written to the result folder.
//
// Plain C++: nothing here calls the data server or a window.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace orv::detectors {

// Event type codes.
enum EventType : int {
    kEventNone = 1,         // no earthquake: no P or S phase found, or a step failed after the first denoising
    kEventPNotSmaller = 2,  // the P amplitude is not smaller than the S amplitude
    kEventWeak = 3,         // an earthquake with a magnitude not above the threshold
    kEventQuake = 4,        // an earthquake above it
};

// What the calculation found, kept for the parameter file.
struct EventIndices {
    int nTp = 0, nTpMax = 0, tp1 = 0, tp2 = 0, nTpEnd = 0, nTsStart = 0, nTs = 0, nTsMax = 0;
    double tp = 0, ts = 0;  // seconds of the data server's channel time
    float maxP = 0, maxS = 0;
    float azimuth = 0;
};

// The settings and results of one event calculation. The detector keeps a
// live copy that its properties edit and hands a snapshot to the worker.
struct EventCalcParams {
    float rate = 100.0f;   // Hz
    double period = 0.01;  // s
    // The event record X, Y, Z (band-filtered), count samples each; after a
    // done calculation the raw record from the P onset, outputLength samples.
    std::vector<float> signal[3];
    int count = 0;
    int outputLength = 0;
    int staLength = 1000;  // samples; the unit of the pre-history and averaging settings
    int channels[3] = {-1, -1, -1};
    bool needDtu = false;
    std::string resultFolder;  // "" when no files are written
    // Dates are days since 30 December 1899, local time.
    double recordStartDate = 0;
    double pDate = 0, sDate = 0;
    double recordStartSeconds = 0;  // the first record sample, in the server's channel time
    double rereadTime = 0;          // the time the raw record was read at
    int waveletType = 2, waveletLevel = 4;
    int zigZag = 40;      // samples
    int averaging = 200;  // samples
    float thresholdMagnitude = 3.5f;
    float fminForMag = 0.2f, fmaxForMag = 20.0f;
    float speedP = 4.9f, speedS = 3.2f;  // km/s
    float bearingY0 = 0.0f;              // degrees
    int preHistory = 2000;               // samples
    // Results.
    int type = -1;
    float magnitude = -1, distance = -1, bearing = -1;
    EventIndices found;
    // The raw record, count samples of each channel re-read at rereadTime,
    // and the unit texts of the three channels. rawRead: every read succeeded.
    std::vector<float> raw[3];
    bool rawRead = false;
    std::string units[3];
    // Raised when the calculation is to stop early (the worker's cancel flag).
    const std::atomic<bool>* cancel = nullptr;
};

// Return codes of EventCalculation besides the type codes 0 (type 4), 1, 2, 3.
enum EventCalcError : int {
    kCalcDenoiseSetup = -1,      // the first denoising's transform could not be set up
    kCalcDenoiseStep = -2,       // a step of the first denoising failed
    kCalcNoMaximum = -4,         // no maximum of the polarisation measure
    kCalcPhaseEndBelow = -5,     // the end of the P phase lies before the P onset
    kCalcSStartBelow = -6,       // the start of the S search lies before the P onset
    kCalcDirection = -7,         // the direction of the P motion could not be found
    kCalcDenoise2Setup = -8,     // the second denoising's transform could not be set up
    kCalcDenoise2Step = -9,      // a step of the second denoising failed
    kCalcAmplitudes = -11,       // the raw record could not be read
    kCalcCancelled = -12,        // stopped before it ended (the detector is closing)
};

// The worker's callback: argument is an EventCalcParams.
int EventCalculation(void* snapshot);
int RunEventCalculation(EventCalcParams& p);

// Removes the background noise of the record from sample first on, taking
// [first, noiseEnd) as the noise: 0; errorCode when the transform cannot be
// set up; errorCode - 1 when a step fails.
int Denoise(EventCalcParams& p, int first, int noiseEnd, int errorCode);

// ---- polarisation ----------------------------------------------------------------------

enum class PolarisationMode { MinEigenvalue, Direction };

// The three eigenvalues, largest first, of the covariance
// {cxx, cxy, cxz, cyy, cyz, czz} from the roots of its characteristic cubic.
// False when the cubic has one real root or a root is not above 0.
bool CovarianceEigenvalues(const double cov[6], double eigenvalues[3]);
// From a covariance: the smallest eigenvalue, or the azimuth (degrees, 0 to
// 360) and incidence of its eigenvector (vx, vy, 1). False (and every output
// asked for -1, except in direction mode when the eigenvector cannot be had)
// on failure.
bool PolarisationOfCovariance(const double cov[6], PolarisationMode mode, float* minEigenvalue, float* azimuth,
                              float* incidence);
// The same over three windows of n samples (each without its mean). False for n < 2.
bool Polarisation(const float* x, const float* y, const float* z, int n, PolarisationMode mode,
                  float* minEigenvalue, float* azimuth, float* incidence);

// The smallest eigenvalue over the windows of w samples of the three signals
// starting at every position from `from` while a window fits before the end
// of the count samples: e[j] (-1 where a window fails), 0 elsewhere. False
// when the cancel flag stopped it.
bool MinEigenvalueCurve(const std::vector<float> (&record)[3], int count, int from, int w, std::vector<float>& e,
                        const std::atomic<bool>* cancel = nullptr);

// ---- zig-zag searches --------------------------------------------------------------------

// The first sample of the first confirmed rise after the first confirmed fall
// of v between start and end (the fall search skipped when v falls at once);
// the last unconfirmed rise when none is confirmed; 0 when there is none. A
// turn is confirmed when none of the next z steps goes the other way and the
// z-th goes its way; one whose confirmation would reach past the array
// (count samples) is not.
int ZigZagForward(const float* v, int count, int start, int end, int z);
// The mirror image, walking down from start to low.
int ZigZagBackward(const float* v, int count, int start, int low, int z);

// ---- event parameters and files ------------------------------------------------------------

// log10 of maxS in micrometres + 0.6, at least 0.
float Magnitude(float maxS);
// (ts - tp) × vp × vs / (vp - vs); -1 when the speeds are equal.
float Distance(double tp, double ts, float speedP, float speedS);
// The bearing y0 + azimuth brought into 0 to 360.
float Bearing(float bearingY0, float azimuth);

// The raw record to displacement: the largest √(x² + y² + z²) in the P and in
// the S window; the snapshot's signals become the raw record from pStart on.
// False (both 0) when the raw record could not be read.
bool EventAmplitudes(EventCalcParams& p, int pStart, int pLength, float* maxP, int sStart, int sLength,
                     float* maxS);

// A record file of the result folder (the results-text layout of the detector).
void WriteDtuRecord(const EventCalcParams& p, const std::string& file, const std::string& title, int count,
                    int channels, const float* const data[3], const std::string names[3],
                    const std::string units[3], double date, double firstTime);
// "8_Param.txt" with the indices, times and results found so far.
void WriteEventParamFile(const EventCalcParams& p);
// The result folder's path of a file ("" + file when the folder is empty).
std::string ResultPath(const std::string& folder, const std::string& file);

}  // namespace orv::detectors
