// The HLSL of the ambient-occlusion passes, compiled when a context first
// renders.
#include "platform/ssao/passes.h"

namespace ssao {

// Prepare finds the entry points by name, and the cbuffer must match HbaoConstants field for
// field. VS turns ids 0, 1, 2 into uv (0,0), (2,0), (0,2), a triangle whose visible part is the
// whole target. HbaoPS divides the radius by kSteps + 1 so the jittered last step stays inside it:
// 40 texels give steps of 8, and a jitter of 0.5 samples at 12, 20, 28 and 36. The blur loops
// unroll to nine taps and skip those past iBlurRadius. BlurDownPS adds 1e-4 to each weight so the
// division holds when no half-size depth resembles the pixel's own.
const char* const kHbaoSource = R"hlsl(
cbuffer HbaoConstants : register(b0)
{
    float4 vProjection;     // P00, P11, P20, P21: view x = (ndc x - P20) / P00 * z
    float2 vDepthToView;    // P22, P32: view z = P32 / (depth - P22)
    float2 vHalfSize;       // the half-size targets, texels
    float2 vFullSize;       // the output, texels
    float fRadius;          // view-space units
    float fBias;
    float fPowerExponent;
    float fCoarseAO;
    float fDetailAO;
    float fBlurSharpness;
    float2 vBlurStep;       // one half-size texel across or down, in uv
    float fMaxViewDepth;    // 0: no threshold
    float fThresholdSharpness;
    float4 vViewport;       // left, top, width, height of the depth covered
    int iBlurRadius;        // half-size texels on each side
    int iClampToBorder;     // outside the depth is far rather than its edge
    float2 vUnused;
};

Texture2D txFirst : register(t0);
Texture2D txSecond : register(t1);
Texture2D txThird : register(t2);
SamplerState samPoint : register(s0);
SamplerState samLinear : register(s1);

struct Pixel
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

// One triangle over the target, from the vertex ids.
Pixel VS(uint id : SV_VertexID)
{
    Pixel output;
    output.uv = float2((id << 1) & 2, id & 2);
    output.pos = float4(output.uv * float2(2.0f, -2.0f) + float2(-1.0f, 1.0f), 0.0f, 1.0f);
    return output;
}

static const float kFar = 65000.0f;  // where nothing was drawn

float ViewDepth(float depth)
{
    return depth >= 1.0f ? kFar : vDepthToView.y / (depth - vDepthToView.x);
}

// The view-space point at a texture coordinate of the viewport, at depth z.
float3 ViewPoint(float2 uv, float z)
{
    float2 ndc = float2(uv.x * 2.0f - 1.0f, 1.0f - uv.y * 2.0f);
    return float3((ndc - vProjection.zw) / vProjection.xy * z, z);
}

// Half size: the linear depth of the top-left texel of each 2 x 2 block.
float4 LinearDepthPS(Pixel input) : SV_Target
{
    int2 texel = int2(vViewport.xy) + int2(input.pos.xy) * 2;
    return float4(ViewDepth(txFirst.Load(int3(texel, 0)).r), 0.0f, 0.0f, 1.0f);
}

// No branch hangs on a constant alone here: lavapipe (Mesa 22.3) would
// compile the shader anew with the constants folded in, each time they
// change, and keep every copy (megabytes a frame).
float DepthAt(float2 uv)
{
    bool far = any(saturate(uv) != uv) ? iClampToBorder != 0 : false;
    return far ? kFar : txFirst.SampleLevel(samPoint, uv, 0).r;
}

// The smaller of the steps to the two neighbours along one axis: the
// surface's slope without reaching across an edge.
float3 Slope(float3 p, float2 uv, float2 step)
{
    float3 ahead = ViewPoint(uv + step, DepthAt(uv + step)) - p;
    float3 behind = p - ViewPoint(uv - step, DepthAt(uv - step));
    return dot(ahead, ahead) < dot(behind, behind) ? ahead : behind;
}

static const int kDirections = 8;
static const int kSteps = 4;
static const float kMaxRadiusTexels = 48.0f;

// A rotation and a start offset per pixel, so neighbouring pixels sample
// different rays and the blur smooths the pattern out.
float2 Jitter(float2 pixel)
{
    float a = frac(52.9829189f * frac(dot(pixel, float2(0.06711056f, 0.00583715f))));
    float b = frac(a * 7.13f + 0.37f);
    return float2(a, b);
}

// Half size: how much of the hemisphere over each pixel's surface the
// nearby scene closes, along eight directions of four steps within the
// radius; the bias leaves grazing occluders out, nearer ones weigh more.
float4 HbaoPS(Pixel input) : SV_Target
{
    float z = DepthAt(input.uv);
    if (z >= kFar) return float4(1.0f, 0.0f, 0.0f, 1.0f);
    float3 p = ViewPoint(input.uv, z);
    float2 texel = 1.0f / vHalfSize;
    float3 normal = normalize(cross(Slope(p, input.uv, float2(0.0f, texel.y)), Slope(p, input.uv, float2(texel.x, 0.0f))));
    if (dot(normal, p) > 0.0f) normal = -normal;

    float radiusTexels = min(fRadius * vProjection.y / z * 0.5f * vHalfSize.y, kMaxRadiusTexels);
    if (radiusTexels < 1.0f) return float4(1.0f, 0.0f, 0.0f, 1.0f);
    float stepTexels = radiusTexels / (kSteps + 1);
    float2 jitter = Jitter(input.pos.xy);
    float radius2 = fRadius * fRadius;
    float occlusion = 0.0f;
    [unroll] for (int d = 0; d < kDirections; ++d)
    {
        float angle = (d + jitter.x) * (6.2831853f / kDirections);
        float2 direction = float2(cos(angle), sin(angle)) * texel;
        float along = stepTexels * (1.0f + jitter.y);
        [unroll] for (int s = 0; s < kSteps; ++s)
        {
            float2 uv = input.uv + direction * along;
            float3 toSample = ViewPoint(uv, DepthAt(uv)) - p;
            float distance2 = dot(toSample, toSample);
            float elevation = dot(normal, toSample) * rsqrt(max(distance2, 1e-6f));
            occlusion += saturate(elevation - fBias) * saturate(1.0f - distance2 / radius2);
            along += stepTexels;
        }
    }
    occlusion *= (fCoarseAO + fDetailAO) / ((1.0f - fBias) * kDirections * kSteps);
    occlusion *= fMaxViewDepth > 0.0f ? saturate(1.0f - (z - fMaxViewDepth) * fThresholdSharpness) : 1.0f;
    return float4(pow(saturate(1.0f - occlusion * 2.0f), fPowerExponent), 0.0f, 0.0f, 1.0f);
}

static const int kLargestBlurRadius = 4;

// How much a tap at depth `z` counts for a pixel at `centre`.
float DepthWeight(float z, float centre)
{
    float step = (z - centre) / max(centre, 0.001f) * fBlurSharpness;
    return exp2(-step * step);
}

// Half size, across: the raw occlusion (first) blurred with its depth
// (second) so that edges stay.
float4 BlurAcrossPS(Pixel input) : SV_Target
{
    float centre = txSecond.SampleLevel(samPoint, input.uv, 0).r;
    float total = 0.0f, weights = 0.0f;
    [unroll] for (int i = -kLargestBlurRadius; i <= kLargestBlurRadius; ++i)
    {
        if (abs(i) > iBlurRadius) continue;
        float2 uv = input.uv + vBlurStep * i;
        float w = exp2(-2.0f * i * i / (iBlurRadius * iBlurRadius)) * DepthWeight(txSecond.SampleLevel(samPoint, uv, 0).r, centre);
        total += txFirst.SampleLevel(samPoint, uv, 0).r * w;
        weights += w;
    }
    return float4(total / weights, 0.0f, 0.0f, 1.0f);
}

// Full size, down: the blurred half-size occlusion (first) with its depth
// (second) weighted against this pixel's own depth from the hardware depth
// (third).
float4 BlurDownPS(Pixel input) : SV_Target
{
    int2 texel = int2(vViewport.xy) + int2(input.pos.xy);
    float centre = ViewDepth(txThird.Load(int3(texel, 0)).r);
    float total = 0.0f, weights = 0.0f;
    [unroll] for (int i = -kLargestBlurRadius; i <= kLargestBlurRadius; ++i)
    {
        if (abs(i) > iBlurRadius) continue;
        float2 uv = input.uv + vBlurStep * i;
        float w = exp2(-2.0f * i * i / (iBlurRadius * iBlurRadius)) * DepthWeight(txSecond.SampleLevel(samPoint, uv, 0).r, centre) + 1e-4f;
        total += txFirst.SampleLevel(samLinear, uv, 0).r * w;
        weights += w;
    }
    return float4(total / weights, 0.0f, 0.0f, 1.0f);
}

// Full size without the blur: the half-size occlusion as it is.
float4 UpsamplePS(Pixel input) : SV_Target
{
    return float4(txFirst.SampleLevel(samLinear, input.uv, 0).r, 0.0f, 0.0f, 1.0f);
}
)hlsl";

}  // namespace ssao
