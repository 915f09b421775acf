// Far placed objects drawn as sprites by the instanced-object manager: quads
// already in world space, each corner with its facing vector and the slice
// of the sprite texture array it shows; the deferred pass with alpha test.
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

cbuffer CBMovementParams : register(b3)
{
    float4 vMovement;
};

Texture2DArray txSprites : register(t4);
SamplerState samLinear : register(s0);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;  // u, v and the slice
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn OMVS(VSIn input)
{
    PSIn output;
    float2 sway = input.uv.y < 0.5f ? vMovement.xy : 0.0f;  // the top edge only
    output.pos = mul(float4(input.pos + float3(sway.x, 0.0f, sway.y), 1.0f), mViewProjection);
    output.normal = input.normal;
    output.uv = input.uv;
    return output;
}

PSOut OMPS(PSIn input)
{
    float4 albedo = txSprites.Sample(samLinear, input.uv);
    clip(albedo.a - 0.5f);
    PSOut output;
    output.color = float4(albedo.rgb, 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, 0.0f);
    return output;
}
