// Rain: the falling streaks and rain curtains in the world, and in the
// distortion pass the drops' normals and the drops on the camera glass,
// whose corners are already in clip space.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct RainIn
{
    float3 pos : POSITION;
    float4 color : COLOR;
    float3 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
};

PSIn VS(RainIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv.xy;
    return output;
}

// The drop's picture, or in the distortion pass its normal, faded by its alpha.
float4 PS(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samLinear, input.uv) * input.color;
}

PSIn GlassVS(RainIn input)
{
    PSIn output;
    output.pos = float4(input.pos.xy, 0.0f, 1.0f);
    output.color = input.color;
    output.uv = input.uv.xy;
    return output;
}

// The glass drop's normal bends the picture; where the drop has faded the
// flat normal of the target shows through.
float4 GlassPS(PSIn input) : SV_Target
{
    float4 normal = txDiffuse.Sample(samLinear, input.uv);
    return float4(normal.xyz, normal.a * input.color.a);
}
