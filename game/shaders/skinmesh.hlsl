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
    float4 vLightParams[11];
};

cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

cbuffer CBTStep : register(b10)
{
    float4 vFade;
};

cbuffer CBBones : register(b7)
{
    float4x4 mBones[64];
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
    float4x4 skin = mul(Skin(input), mWorld);
    PSIn output;
    output.pos = mul(mul(float4(input.pos, 1.0f), skin), mViewProjection);
    output.normal = normalize(mul(input.normal, (float3x3)skin));
    output.uv = input.uv;
    return output;
}

// Into the near sun-shadow cascade.
float4 VSShadow(VSIn input) : SV_Position
{
    return mul(mul(float4(input.pos, 1.0f), mul(Skin(input), mWorld)), mLightNear);
}

float Light(float3 normal)
{
    return saturate(dot(normalize(normal), -normalize(vLightParams[0].xyz))) * vLightParams[1].x + vLightParams[1].y;
}

PSOut PS(PSIn input)
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv);
    clip(albedo.a - 0.5f);
    PSOut output;
    output.color = float4(albedo.rgb * Light(input.normal) * vFade.x, 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, input.pos.z);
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
