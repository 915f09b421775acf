// Skinned meshes: four bones a vertex from the bone palette, the deferred
// pass, the mirrors, the shadow pass and the translucent parts.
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

// The sun-shadow pass's light matrix, in place of the camera's.
cbuffer CBWorldViewProjection : register(b0)
{
    float4x4 mWorldLight;
};

cbuffer CBTStep : register(b10)
{
    float4 vFade;
};

// The skinning matrix of every bone of the model, in world space: the
// object's own transform is in it.
cbuffer CBBones : register(b3)
{
    float4x4 mBones[128];
};

Texture2D txDiffuse : register(t0);
SamplerState samAnisotropic : register(s1);

struct VSIn
{
    float3 pos : POSITION;
    uint4 bones : BLENDINDICES;
    float4 weights : BLENDWEIGHT;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float2 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

float4x4 Skin(VSIn input)
{
    return mBones[input.bones.x] * input.weights.x + mBones[input.bones.y] * input.weights.y +
           mBones[input.bones.z] * input.weights.z + mBones[input.bones.w] * input.weights.w;
}

PSIn VS(VSIn input)
{
    float4x4 skin = Skin(input);
    PSIn output;
    output.pos = mul(mul(float4(input.pos, 1.0f), skin), mViewProjection);
    output.normal = normalize(mul(input.normal, (float3x3)skin));
    output.uv = input.uv;
    return output;
}

// Into a sun-shadow cascade, through its light matrix.
float4 VSShadow(VSIn input) : SV_Position
{
    return mul(mul(float4(input.pos, 1.0f), Skin(input)), mWorldLight);
}

// The sun by day over the sky's ambient light, scaled for skinned models.
float3 Light(float3 normal)
{
    float sun = saturate(dot(normalize(normal), -vSunDirection)) * (1.0f - fNightFactor);
    return (sun + vSkyAmbient * 0.35f) * fSkinmeshLightCoef;
}

PSOut PS(PSIn input)
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv);
    clip(albedo.a - 0.5f);
    PSOut output;
    // The deferred lighting lights the model; its own coefficient scales its colour.
    output.color = float4(albedo.rgb * fSkinmeshLightCoef * vFade.x, 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, 0.0f);
    return output;
}

float4 PSMirror(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv);
    clip(albedo.a - 0.5f);
    return float4(albedo.rgb * Light(input.normal), 1.0f);
}

void PSShadow(float4 pos : SV_Position)
{
}

float4 PST(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv);
    return float4(albedo.rgb * Light(input.normal), albedo.a * vFade.x);
}
