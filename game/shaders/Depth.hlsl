// Sun-shadow maps: depth only, for meshes, the terrain and alpha-tested trees.
cbuffer CBWorldViewProjection : register(b0)
{
    float4x4 mWorldLight;
};

// The terrain's shadow pass: a cascade's view and projection apart.
cbuffer CBTerrainShadow : register(b0)
{
    float4x4 mLightView;
    float4x4 mLightProjection;
};

cbuffer CBMovementParamsShadow : register(b2)
{
    float4 vMovement;
};

Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct TreeIn
{
    float3 pos : POSITION;
    float2 uv : TEXCOORD0;
};

struct TreeOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
};

float4 ShadowMapVS(float3 pos : POSITION) : SV_Position
{
    return mul(float4(pos, 1.0f), mWorldLight);
}

float4 ShadowMapTerrainVS(float3 pos : POSITION) : SV_Position
{
    return mul(mul(float4(pos, 1.0f), mLightView), mLightProjection);
}

TreeOut ShadowMapTreeVS(TreeIn input)
{
    // The leaves sway as in the scene, so their shadows follow them.
    float2 wind = vMovement.xy + vMovement.zw * float2(sin(input.pos.x * 0.37f), cos(input.pos.z * 0.23f));
    TreeOut output;
    output.pos = mul(float4(input.pos + float3(wind.x, 0.0f, wind.y) * 0.02f * input.pos.y, 1.0f), mWorldLight);
    output.uv = input.uv;
    return output;
}

void ShadowMapPS(float4 pos : SV_Position)
{
}

void ShadowMapTreePS(TreeOut input)
{
    clip(txDiffuse.Sample(samLinear, input.uv).a - 0.5f);
}
