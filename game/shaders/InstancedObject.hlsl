// Instanced objects: one mesh drawn many times by a single call, each
// instance placed by its world matrix, which the instance stream holds
// transposed (its columns as four rows of four floats), into the two
// deferred targets of the scene pass.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

cbuffer CBLightParams : register(b1)
{
    float3 vSunDirection;
    float3 vSkyAmbient;
    float2 vGrassDensityTexel;
    float fDeferredLights;
    float fShadowSoftness;
    float3 vFogColour;
    float3 vCameraPosition;
    float3 vCameraForward;
    float fUnused23;  // keeps the fog at float 24
    float fFogNear;
    float fFogInverseRange;
    float fFogMax;
    float fFogCone;
    float fTreeNormalAdjustment;
    float fZero29;
    float fSkinmeshLightCoef;
    float fBloomCone;
    float fShadowBias;
    float fRainWetness;
    float fSkyBrightness;
    float fWeather;
    float fNightFactor;
    float fWorkProgress;
    float fEnvColour0;
    float fEnvColour1;
    float fEnvColour2;
    float fEnvColour3;
    float fSunRayDensity;
    float fHumidity;
};

Texture2D txDiffuse : register(t0);
SamplerState samAnisotropic : register(s1);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float4 column0 : mTransform0;
    float4 column1 : mTransform1;
    float4 column2 : mTransform2;
    float4 column3 : mTransform3;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

// The two deferred targets: colour, and the normal with no light of its own.
struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn VS(VSIn input)
{
    // Built from the columns, the matrix takes the point from the left.
    float4x4 world = float4x4(input.column0, input.column1, input.column2, input.column3);
    float4 worldPos = mul(world, float4(input.pos, 1.0f));
    PSIn output;
    output.pos = mul(worldPos, mViewProjection);
    output.normal = normalize(mul((float3x3)world, input.normal));
    output.uv = input.uv;
    return output;
}

PSOut PS(PSIn input)
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv);
    PSOut output;
    output.color = albedo;
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, 0.0f);
    return output;
}
